/*
 * Builds and takes apart protocol messages, keeping no state between calls. A request builder
 * starts from requestFrame and adds its own fields; once the sender has set the counter,
 * sealRequest makes the bytes ready to go out and toReport puts a zero report ID in front. Answers
 * come back through fromReport, are tested with hasValidCheckValue and, for flash reads, decoded
 * by unpackFlash.
 */
#include "device/message.h"

#include <algorithm>

namespace zr80::device {

using namespace protocol;

std::uint16_t checkValue(const Message& m) {
    // At most 62 bytes of 255 are added, which makes 15810, so the sum always fits in 16 bits.
    unsigned sum = 0;
    for (std::size_t i = kCheckedFrom; i < m.size(); ++i)
        sum += m[i];
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

void putCheckValue(Message& m) {
    put16be(m, kPosCheckHigh, checkValue(m));
}

bool hasValidCheckValue(const Message& m) {
    return get16be(m, kPosCheckHigh) == checkValue(m);
}

void scramble(Message& m) {
    // The key bytes lie before the scrambled range, so they stay readable and the same byte can be
    // derived again to undo the XOR. Key bytes 0x12 and 0x34 would give 0x120 + 0x34 = 0x154, cut
    // to 0x54.
    const std::uint8_t k = scrambleByte(m[kPosKey1], m[kPosKey2]);
    for (std::size_t i = kScrambledFrom; i < m.size(); ++i)
        m[i] ^= k;
}

Message requestFrame(std::uint8_t group, std::uint8_t command) {
    Message m{};
    const KeyPair key = keyOf(group);
    m[kPosGroup] = group;
    m[kPosKey1] = key.first;
    m[kPosKey2] = key.second;
    m[kPosCommand] = command;
    m[kPosTag] = kTagByte;
    m[kPosTag + 1] = kTagByte;
    m[kPosPcVersion] = kPcVersionHigh;
    m[kPosPcVersion + 1] = kPcVersionLow;
    return m;
}

// Address 0x012345 is stored as 01 23 45; bits above the lowest 24 are dropped.
void putAddress(Message& m, std::uint32_t address) {
    m[kPosAddress] = static_cast<std::uint8_t>(address >> 16 & 0xFF);
    m[kPosAddress + 1] = static_cast<std::uint8_t>(address >> 8 & 0xFF);
    m[kPosAddress + 2] = static_cast<std::uint8_t>(address & 0xFF);
}

Message sealRequest(Message plain) {
    // The check value is taken over the plain bytes, so it must come before scrambling. The
    // message is a copy, and the caller's stays plain.
    putCheckValue(plain);
    scramble(plain);
    return plain;
}

Report toReport(const Message& m) {
    Report r{};
    std::copy(m.begin(), m.end(), r.begin() + 1);
    return r;
}

Message fromReport(const Report& r) {
    Message m{};
    std::copy(r.begin() + 1, r.end(), m.begin());
    return m;
}

// The pair 0x1234 (even) and 0x0056 (odd) becomes the bytes 34 12 56. The 16 groups take 48 bytes
// and fill the message to its last byte; the high byte of an odd value is not sent.
void packFlash(Message& m, const FlashBlock& values) {
    for (std::size_t k = 0; k < kFlashDataWords; ++k) {
        const std::uint16_t even = values[2 * k];
        m[kPosPayload + 3 * k] = static_cast<std::uint8_t>(even & 0xFF);
        m[kPosPayload + 3 * k + 1] = static_cast<std::uint8_t>(even >> 8);
        m[kPosPayload + 3 * k + 2] = static_cast<std::uint8_t>(values[2 * k + 1] & 0xFF);
    }
}

FlashBlock unpackFlash(const Message& m) {
    FlashBlock v{};
    for (std::size_t k = 0; k < kFlashDataWords; ++k) {
        v[2 * k] =
            static_cast<std::uint16_t>(m[kAnsPayload + 3 * k] | m[kAnsPayload + 3 * k + 1] << 8);
        // One byte travels for an odd address, so the high half of its value is zero.
        v[2 * k + 1] = m[kAnsPayload + 3 * k + 2];
    }
    return v;
}

Message readSysRequest() {
    return requestFrame(kGroupSystem, kCmdReadSys);
}

Message switchBootRequest() {
    return requestFrame(kGroupSystem, kCmdSwitchBoot);
}

Message switchAppRequest() {
    return requestFrame(kGroupSystem, kCmdSwitchApp);
}

Message readInputRequest() {
    return requestFrame(kGroupIo, kCmdReadInput);
}

Message setOutputRequest(std::uint8_t kind, int channel, std::uint16_t value) {
    Message m = requestFrame(kGroupIo, kCmdSetOutput);
    m[kPosPayload] = kSetOutputMarker;
    m[kPosOutputKind] = kind;
    m[kPosOutputChannel] = static_cast<std::uint8_t>(channel & 0xFF);
    put16be(m, kPosOutputValue, value);
    return m;
}

Message readFlashBlockRequest(std::uint32_t address) {
    Message m = requestFrame(kGroupFlash, kCmdReadFlashBlock);
    putAddress(m, address);
    return m;
}

Message clearPageRequest(std::uint32_t address) {
    Message m = requestFrame(kGroupFlash, kCmdClearPage);
    putAddress(m, address);
    return m;
}

Message writeRowRequest(std::uint32_t address, int part, const FlashBlock& values) {
    Message m = requestFrame(kGroupFlash, kCmdWriteRow);
    putAddress(m, address);
    m[kPosRowPart] = static_cast<std::uint8_t>(part & 0xFF);
    packFlash(m, values);
    return m;
}

}  // namespace zr80::device
