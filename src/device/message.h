#pragma once

// Building and decoding the 64-byte messages of the ZR80 protocol: pure
// functions over byte arrays.

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/protocol.h"

namespace zr80::device {

using Message = std::array<std::uint8_t, protocol::kMessageSize>;
using Report = std::array<std::uint8_t, protocol::kReportSize>;
// 32 flash address units as the tool keeps them: 16-bit values by address.
using FlashBlock = std::array<std::uint16_t, protocol::kReadBlock>;

inline std::uint16_t get16be(const Message& m, std::size_t pos) {
    return static_cast<std::uint16_t>(m[pos] << 8 | m[pos + 1]);
}
inline void put16be(Message& m, std::size_t pos, std::uint16_t v) {
    m[pos] = static_cast<std::uint8_t>(v >> 8);
    m[pos + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

// Sum of bytes 2..63, modulo 65536.
std::uint16_t checkValue(const Message& m);
// Stores the check value in bytes 0 (high) and 1 (low).
void putCheckValue(Message& m);
bool hasValidCheckValue(const Message& m);
// Bytes 6..63 XOR (byte4 * 16 + byte5) mod 256; the same undoes it.
void scramble(Message& m);

// A request with its group, key bytes, command, tag and PC version; the
// counter, address, part and payload are set by the caller; not yet
// checked or scrambled.
Message requestFrame(std::uint8_t group, std::uint8_t command);
void putAddress(Message& m, std::uint32_t address);

// The check value, then scrambling: the bytes as they go out.
Message sealRequest(Message plain);
Report toReport(const Message& m);
Message fromReport(const Report& r);

// Flash words in a message: 16 groups of three bytes from byte 16.
void packFlash(Message& m, const FlashBlock& values);
FlashBlock unpackFlash(const Message& m);

// The requests of the protocol, plain (before check value and scrambling).
Message readSysRequest();
Message switchBootRequest();
Message switchAppRequest();
Message readInputRequest();
Message setOutputRequest(std::uint8_t kind, int channel, std::uint16_t value);
Message readFlashBlockRequest(std::uint32_t address);
Message clearPageRequest(std::uint32_t address);
Message writeRowRequest(std::uint32_t address, int part, const FlashBlock& values);

}  // namespace zr80::device
