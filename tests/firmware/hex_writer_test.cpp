/*
 * Checks the Intel HEX text that intelHexOfImage writes: its bytes, how the data is cut into
 * records, and whether it reads back unchanged. The first tests build images through imageOf and
 * rangeImage and compare exact text or the short forms that recordShapes derives from it. The last
 * one goes the long way: hand-made records pass through convertHexToHhx and loadHhx into an image,
 * which is written as HEX and parsed again.
 */
#include "firmware/hex_writer.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "firmware/hex_converter.h"
#include "firmware/intel_hex.h"
#include "firmware_test_support.h"

namespace zr80::firmware {
namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

// An image holding `words` from `bottom` on, as a load leaves it.
FirmwareImage imageOf(std::int32_t bottom, const std::vector<std::uint16_t>& words) {
    // The words vector has its full size from the start and is indexed directly, so the caller
    // keeps bottom plus the count within it.
    FirmwareImage img;
    for (std::size_t k = 0; k < words.size(); ++k)
        img.words[static_cast<std::size_t>(bottom) + k] = words[k];
    img.imageBottom = bottom;
    img.imageTop = bottom + static_cast<std::int32_t>(words.size()) - 1;
    return img;
}

// The image's words over [bottom, top], numbered by address.
FirmwareImage rangeImage(std::int32_t bottom, std::int32_t top) {
    std::vector<std::uint16_t> w;
    for (std::int32_t a = bottom; a <= top; ++a)
        w.push_back(static_cast<std::uint16_t>(a * 31 + 7));
    FirmwareImage img = imageOf(bottom, w);
    img.imageTop = top;  // an empty range when top < bottom
    return img;
}

// "TYPE@OFFSET/COUNT" for every record, after checking that each line is a
// sound record: upper-case digits, CR LF, its checksum right.
Lines recordShapes(const std::string& hex) {
    Lines shapes;
    std::size_t at = 0;
    while (at < hex.size()) {
        const std::size_t end = hex.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        // EXPECT does not leave the function, and npos + 2 would wrap to 1 and start the scan
        // again near the top.
        if (end == std::string::npos) break;
        const std::string line = hex.substr(at, end - at);
        at = end + 2;
        EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF", 1), std::string::npos) << line;
        EXPECT_TRUE(line.size() >= 11 && line[0] == ':' && line.size() % 2 == 1) << line;
        // A shorter line lacks the fields cut out below; `at` is already past it, so the scan goes
        // on.
        if (line.size() < 11) continue;
        unsigned sum = 0;
        // Takes the digit pairs after the colon, checksum included; a sound record adds up to 0
        // modulo 256, as 02 + 04 + FA = 0x100 does.
        for (std::size_t k = 1; k + 1 < line.size(); k += 2)
            sum += static_cast<unsigned>(std::stoul(line.substr(k, 2), nullptr, 16));
        EXPECT_EQ(sum % 256, 0u) << "checksum of " << line;
        const auto count = std::stoul(line.substr(1, 2), nullptr, 16);
        EXPECT_EQ(line.size(), 11 + 2 * count) << line;
        // Type at index 7, offset at 3: ":020000040000FA" becomes "04@0000/2", with the count in
        // decimal.
        shapes.push_back(line.substr(7, 2) + "@" + line.substr(3, 4) + "/" + std::to_string(count));
    }
    return shapes;
}

TEST(HexWriter, LowByteFirstInRecordsOfSixteenBytes) {
    // Word 0x400 is byte 0x0800. Ten words are 20 bytes, so a full record is followed by one of 4
    // at 0x0810.
    const auto img = imageOf(
        0x400, {0x0201, 0x0003, 0x0504, 0x0006, 0x0807, 0x0009, 0x0B0A, 0x000C, 0x0E0D, 0x000F});
    EXPECT_EQ(intelHexOfImage(img),
              ":020000040000FA\r\n"
              ":100800000102030004050600070809000A0B0C009A\r\n"
              ":040810000D0E0F00BA\r\n"
              ":00000001FF\r\n");
}

TEST(HexWriter, RecordsFollowTheAddresses) {
    struct Case {
        const char* what;
        std::int32_t bottom;
        std::int32_t top;
        Lines shapes;
    };
    // Byte addresses are twice the word addresses, and records break at multiples of 16: words
    // 0x403 to 0x40A are bytes 0x0806 to 0x0815, cut at 0x0810 into 10 and 6. An empty range gives
    // no base record either.
    const Case cases[] = {
        {"a start inside a record's 16 bytes",
         0x403,
         0x40A,
         {"04@0000/2", "00@0806/10", "00@0810/6", "01@0000/0"}},
        {"across 64 KiB",
         0x7FFC,
         0x8003,
         {"04@0000/2", "00@FFF8/8", "04@0000/2", "00@0000/8", "01@0000/0"}},
        {"the image's last word",
         0x157F0,
         kImageLastWord,
         {"04@0000/2", "00@AFE0/16", "01@0000/0"}},
        {"no data", 0x400, 0x3FF, {"01@0000/0"}},
    };
    for (const Case& c : cases) {
        const std::string hex = intelHexOfImage(rangeImage(c.bottom, c.top));
        EXPECT_EQ(recordShapes(hex), c.shapes) << c.what << "\n" << hex;
    }
    // The base records' values: the upper 16 bits of the byte address.
    EXPECT_NE(intelHexOfImage(rangeImage(0x7FFC, 0x8003)).find(hexLinearBase(1) + "\r\n"),
              std::string::npos);
    // Word 0x157F0 is byte 0x2AFE0, upper half 2; 17 characters are the base record with its line
    // end.
    EXPECT_EQ(intelHexOfImage(rangeImage(0x157F0, kImageLastWord)).substr(0, 17),
              hexLinearBase(2) + "\r\n");
}

// The program word w as the four bytes a toolchain writes: low, middle,
// upper, zero.
std::vector<unsigned> programWord(std::uint32_t w) {
    // 0xABCDEF becomes EF CD AB 00, which is word 0xCDEF at the even address and 0x00AB at the odd
    // one.
    return {w & 0xFF, w >> 8 & 0xFF, w >> 16 & 0xFF, 0};
}

TEST(HexWriter, ConvertedFileComesBackAsTheSameImage) {
    struct Case {
        const char* what;
        Lines records;
    };
    // The records leave words, and in one case half a word, unset; these must come back as erased.
    // The byte 0x77 at 0x0A06 is the low half of the odd word 0x503.
    const Case cases[] = {
        {"a few records",
         {hexLinearBase(0), hexRecord(0, 0x0800, {0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0x00}),
          hexRecord(0, 0x0808, programWord(0xABCDEF)), hexRecord(0, 0x080C, {0x01, 0x02})}},
        {"gaps within a block",
         {hexRecord(0, 0x0800, programWord(0x123456)), hexRecord(0, 0x0A00, programWord(0x654321)),
          hexRecord(0, 0x0A06, {0x77})}},
        {"a base record above 64 KiB",
         {hexLinearBase(1), hexRecord(0, 0x0000, programWord(0x0F0E0D)),
          hexRecord(0, 0x1234, programWord(0xC0FFEE))}},
        {"data in two blocks",
         {hexRecord(0, 0x0800, programWord(0x000102)), hexLinearBase(1),
          hexRecord(0, 0x0400, programWord(0x030405))}},
        {"up to the image's last word",
         {hexLinearBase(2), hexRecord(0, 0xAFE8, programWord(0x111213)),
          hexRecord(0, 0xAFEC, programWord(0x212223))}},
    };
    for (const Case& c : cases) {
        Lines file = c.records;
        file.push_back(hexEof());
        const auto conversion = convertHexToHhx(joinLines(file), {}, 7);
        ASSERT_TRUE(conversion.ok()) << c.what;
        const auto load = loadHhx(hhxText(conversion.lines));
        ASSERT_TRUE(load.ok()) << c.what << ": " << load.detail;
        const FirmwareImage& img = load.image;
        ASSERT_TRUE(img.hasData()) << c.what;

        const HexParse back = parseIntelHex(intelHexOfImage(img));
        ASSERT_TRUE(back.ok) << c.what;
        // The end is that of the data's block, not of the last record: the first case stops at
        // word 0x406, yet both sides give 0x7FF.
        EXPECT_EQ(back.lastDataWord, img.imageTop) << c.what;
        for (std::int32_t a = img.imageBottom; a <= img.imageTop; ++a) {
            const auto at = static_cast<std::size_t>(a);
            ASSERT_EQ(back.words[at], img.words[at]) << c.what << " word " << a;
            // And so the HEX file's bytes, gaps as erased, less the high byte
            // of odd words that the device does not keep.
            const std::uint16_t original = conversion.parse.words[at];
            ASSERT_EQ(back.words[at], a % 2 ? original & 0xFF : original)
                << c.what << " word " << a;
        }
    }
}

}  // namespace
}  // namespace zr80::firmware
