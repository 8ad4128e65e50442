// Messages byte for byte: check value, scrambling, flash packing, requests.
#include "device/message.h"

#include <gtest/gtest.h>

namespace zr80::device {
namespace {

using namespace protocol;

TEST(Message, CheckValueCoversBytesTwoToSixtyThree) {
    Message m{};
    EXPECT_EQ(checkValue(m), 0x0000);
    m.fill(0xFF);
    // 15810 is 0x3DC2, which is stored high byte first as 0x3D and 0xC2.
    EXPECT_EQ(checkValue(m), 15810);  // 62 x 255
    putCheckValue(m);
    EXPECT_EQ(m[0], 0x3D);
    EXPECT_EQ(m[1], 0xC2);
    // Writing the value into bytes 0 and 1 does not upset it, since the sum leaves these two out.
    EXPECT_TRUE(hasValidCheckValue(m));
    m[63] = 0xFE;
    EXPECT_FALSE(hasValidCheckValue(m));
}

TEST(Message, ScramblingLeavesTheFirstSixBytesAndUndoesItself) {
    Message m{};
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = static_cast<std::uint8_t>(i * 7);
    m[kPosKey1] = 0x12;
    m[kPosKey2] = 0x05;
    const Message plain = m;
    scramble(m);
    // The sum is 0x125, and only its low byte is used, so the upper half of the first key byte has
    // no effect.
    const std::uint8_t k = (0x12 * 16 + 0x05) & 0xFF;  // 0x25
    for (std::size_t i = 0; i < m.size(); ++i)
        EXPECT_EQ(m[i], i < 6 ? plain[i] : static_cast<std::uint8_t>(plain[i] ^ k)) << i;
    // XOR with the same key cancels itself. This works only because the key bytes are left
    // unscrambled, so the second pass finds the same key.
    scramble(m);
    EXPECT_EQ(m, plain);

    // Both key bytes 0: the request goes out unchanged.
    Message zero = plain;
    zero[kPosKey1] = zero[kPosKey2] = 0;
    const Message before = zero;
    scramble(zero);
    EXPECT_EQ(zero, before);
}

TEST(Message, SealedRequestCarriesTheCheckValueOfThePlainBytes) {
    Message plain = readFlashBlockRequest(0x12820);
    plain[kPosCounter] = 200;
    const Message sealed = sealRequest(plain);
    // The check value is taken before scrambling, so a receiver has to unscramble first and
    // compare afterwards.
    EXPECT_EQ(get16be(sealed, 0), checkValue(plain));
    Message back = sealed;
    scramble(back);
    // The plain request never had its check value put in, so bytes 0 and 1 are copied over before
    // the whole messages are compared.
    back[0] = plain[0];
    back[1] = plain[1];
    EXPECT_EQ(back, plain);
    const Report r = toReport(sealed);
    EXPECT_EQ(r[0], 0) << "report ID first";
    EXPECT_EQ(fromReport(r), sealed);
}

TEST(Message, RequestFields) {
    struct Case {
        const char* name;
        Message m;
        std::uint8_t group, command;
    };
    FlashBlock values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>(0x1200 + i);
    const Case cases[] = {
        {"readSYS", readSysRequest(), kGroupSystem, kCmdReadSys},
        {"switchBoot", switchBootRequest(), kGroupSystem, kCmdSwitchBoot},
        {"switchApp", switchAppRequest(), kGroupSystem, kCmdSwitchApp},
        {"readINPUT", readInputRequest(), kGroupIo, kCmdReadInput},
        {"setOUTPUT", setOutputRequest(2, 3, 0xABCD), kGroupIo, kCmdSetOutput},
        {"readFlashBlock", readFlashBlockRequest(0x12800), kGroupFlash, kCmdReadFlashBlock},
        {"clearPage", clearPageRequest(0x12C00), kGroupFlash, kCmdClearPage},
        {"writeRow", writeRowRequest(0x12860, 3, values), kGroupFlash, kCmdWriteRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.m[kPosGroup], c.group);
        EXPECT_EQ(c.m[kPosCommand], c.command);
        EXPECT_EQ(groupOf(c.command), c.group) << "the group the device expects";
        EXPECT_EQ(c.m[kPosKey1], keyOf(c.group).first);
        EXPECT_EQ(c.m[kPosKey2], keyOf(c.group).second);
        // Bytes 12 to 15 are the same in all eight requests, whatever their group.
        EXPECT_EQ(c.m[12], 0x28);
        EXPECT_EQ(c.m[13], 0x28);
        EXPECT_EQ(c.m[14], 0);
        EXPECT_EQ(c.m[15], 24);
    }
    EXPECT_EQ(groupOf(2), 0) << "a command of no group";
    const Message out = cases[4].m;
    EXPECT_EQ(out[16], 10);
    EXPECT_EQ(out[17], 2);
    EXPECT_EQ(out[18], 0);
    EXPECT_EQ(out[19], 3);
    // The value travels high byte first: 0xABCD becomes 0xAB, 0xCD.
    EXPECT_EQ(out[20], 0xAB);
    EXPECT_EQ(out[21], 0xCD);
    const Message read = cases[5].m;
    // A flash address takes three bytes, highest first: 0x12800 becomes 01 28 00.
    EXPECT_EQ(read[7], 0x01);
    EXPECT_EQ(read[8], 0x28);
    EXPECT_EQ(read[9], 0x00);
    const Message row = cases[7].m;
    EXPECT_EQ(row[7], 0x01);
    EXPECT_EQ(row[8], 0x28);
    EXPECT_EQ(row[9], 0x60);
    EXPECT_EQ(row[10], 3);
}

TEST(Message, FlashWordsTravelAsGroupsOfThreeBytesOddAddressesWithEightBits) {
    FlashBlock v{};
    // v[1] is 0x1F1, so its upper byte is lost on the way and 0xF1 comes back. Without odd values
    // above 255 the cut to eight bits would go unnoticed.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint16_t>(0x0100 * i + 0x0F0 + i);  // odd ones above 255 too
    Message m{};
    packFlash(m, v);
    EXPECT_EQ(m[16], v[0] & 0xFF);
    EXPECT_EQ(m[17], v[0] >> 8);
    EXPECT_EQ(m[18], v[1] & 0xFF);
    // Two words share three bytes, so 32 words fill 16 groups or 48 bytes. The last group starts
    // at 61, and v[31] lands in byte 63, the end of the message.
    EXPECT_EQ(m[16 + 3 * 15 + 2], v[31] & 0xFF);
    const FlashBlock back = unpackFlash(m);
    for (std::size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(back[i], i % 2 == 0 ? v[i] : (v[i] & 0xFF)) << i;
}

}  // namespace
}  // namespace zr80::device
