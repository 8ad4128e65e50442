/*
 * Checks the conversion from Intel HEX text to HHX lines by loading the result back. toolchainHex
 * generates the input, convertHexToHhx gives both the parsed words and the lines, and loadHhx
 * reads the joined lines into an image whose words are compared with the parsed ones. Separate
 * tests cover the type list, the release dates and writing to disk.
 */
#include "firmware/hex_converter.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "firmware_test_support.h"
#include "support/temp_dir.h"

namespace zr80::firmware {
namespace {

using namespace testing_support;
using zr80::testing_support::TempDir;

// A HEX file as a toolchain writes it: 16-byte records, each program word as
// four bytes (low, middle, upper, zero), base records every 64 KiB, from word
// `first` to word `last`, and four bytes for the words after the image.
std::string toolchainHex(std::uint32_t first, std::uint32_t last) {
    std::vector<std::string> lines;
    // No 16-bit upper half can equal this, so the first record gets a base record in front of it,
    // even at address 0.
    std::uint32_t upper = 0xFFFFFFFF;
    auto put = [&](std::uint32_t byte, const std::vector<unsigned>& data) {
        if (byte >> 16 != upper) lines.push_back(hexLinearBase(upper = byte >> 16));
        lines.push_back(hexRecord(0, byte & 0xFFFF, data));
    };
    // Eight word addresses fill 16 bytes. With 0x12E5 as last word the final record starts at
    // 0x12E0 and carries 6 words, 12 bytes.
    for (std::uint32_t w = first; w <= last; w += 8) {
        std::vector<unsigned> data;
        for (std::uint32_t k = w; k < w + 8 && k <= last; ++k)
            data.push_back(k % 2 ? (k * 5) & 0xFF : (k * 3) & 0xFF),
                data.push_back(k % 2 ? 0 : k >> 8 & 0xFF);
        put(2 * w, data);
    }
    // Byte address 0x2AFF0, the first one behind the image. These bytes must be counted as outside
    // and must not move the end of the data.
    put(2 * 0x157F8, {0xAA, 0xBB, 0xCC, 0x00});
    lines.push_back(hexEof());
    return joinLines(lines);
}

TEST(HexConverter, FileOfTheWholeImageLoadsAsTheHexFileSays) {
    const auto c = convertHexToHhx(toolchainHex(0, protocol::kFlashSize - 1),
                                   defaultHhxSettings({5, 3, 2024}), 99);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.parse.bytesOutsideImage, 4u);
    EXPECT_EQ(c.parse.endAddress, kFileLastWord);
    // Five header lines and the checksum line, then 8 words a line: 0x15400 / 8 = 10880 data
    // lines.
    ASSERT_EQ(c.lines.size(), 6u + (0x15800 - 0x400) / 8);
    EXPECT_EQ(c.lines[0], "-typ ZR80G");
    EXPECT_EQ(c.lines[1], "-dev 1.1");
    EXPECT_EQ(c.lines[2], "-fir 0.1");
    EXPECT_EQ(c.lines[4], "-rel 05.03.2024");
    const auto r = loadHhx(hhxText(c.lines));
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(r.image.imageBottom, 0x400);
    EXPECT_EQ(r.image.imageTop, kImageLastWord);
    EXPECT_EQ(r.image.hhxDeviceCode, 1);
    for (std::size_t a = 0x400; a <= 0x157F7; ++a)
        ASSERT_EQ(r.image.words[a], c.parse.words[a]) << a;
    EXPECT_EQ(r.image.words[0x157F7], (0x157F7 * 5) & 0xFF);
    // The HEX file gives this word 0xFB, so 0 shows that it was not carried over.
    EXPECT_EQ(r.image.words[0x3FF], 0) << "the boot loader's words stay out";
}

TEST(HexConverter, DataEndingInsideABlockRunToItsEnd) {
    const auto c = convertHexToHhx(toolchainHex(0x400, 0x12E5), {}, 5);
    ASSERT_TRUE(c.ok());
    // The end 0x12E5 is rounded up to 0x13FF, the end of its 0x400-word block: 0x1000 words make
    // 512 lines.
    EXPECT_EQ(c.lines.size(), 6u + 512u);
    const auto r = loadHhx(hhxText(c.lines));
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(r.image.imageTop, 0x13FF);
    EXPECT_EQ(r.image.words[0x12E4], c.parse.words[0x12E4]);
    EXPECT_EQ(r.image.words[0x12E6], 0xFFFF);
    EXPECT_EQ(r.image.words[0x12E7], 0x00FF);
}

TEST(HexConverter, FailedParseGivesNoLines) {
    // The checksum is right (0x0E + 0xF2 = 0x100), which leaves the missing end record as the one
    // fault.
    const auto c = convertHexToHhx(":0400000001020304F2\r\n", {}, 5);
    EXPECT_FALSE(c.ok());
    EXPECT_TRUE(c.lines.empty());
    EXPECT_EQ(c.parse.log[c.parse.log.size() - 2], "FEHLER load and parse Datei HEX");
    EXPECT_EQ(c.parse.log.back(), "no end-of-file record (the file ends after line 1)");
}

TEST(HexConverter, TypeListAndCodes) {
    EXPECT_EQ(hhxTypeCode(0), 1);
    EXPECT_EQ(hhxTypeCode(1), 2);
    EXPECT_EQ(kHhxTypeNames[10], "ZR80 Buzzer");
    EXPECT_EQ(hhxTypeCode(*hhxTypeIndex("ZR80 Buzzer")), 11);
    EXPECT_EQ(hhxTypeIndex("-frei (Typ3) -"), 2u);
    EXPECT_FALSE(hhxTypeIndex("ZR81"));
}

TEST(HexConverter, ReleaseDates) {
    EXPECT_EQ(formatHhxDate({5, 3, 2024}), "05.03.2024");
    EXPECT_EQ(defaultHhxSettings({1, 1, 2014}).date, "01.10.2015") << "the picker's range";
    struct Case {
        const char* text;
        bool valid;
    };
    // The first and last day of the range pass and the days next to them fail; day and month need
    // two digits.
    for (const Case& c :
         {Case{"05.03.2024", true}, Case{"29.02.2024", true}, Case{"01.10.2015", true},
          Case{"31.12.2050", true}, Case{"29.02.2023", false}, Case{"30.09.2015", false},
          Case{"01.01.2051", false}, Case{"5.3.2024", false}, Case{"05-03-2024", false},
          Case{"32.01.2024", false}, Case{"05.13.2024", false}, Case{"", false}}) {
        const auto d = parseHhxDate(c.text);
        EXPECT_EQ(d.has_value(), c.valid) << c.text;
        if (d) {
            EXPECT_EQ(formatHhxDate(*d), c.text);
        }
    }
}

TEST(HexConverter, WritesTheFileOrSaysWhyNot) {
    TempDir dir;
    const auto c = convertHexToHhx(toolchainHex(0x400, 0x40F), {}, 5);
    ASSERT_TRUE(c.ok());
    const std::string path = dir.file("ZR80-firmware.hhx");
    EXPECT_EQ(writeHhxFile(path, c.lines), "");
    std::string content, error;
    ASSERT_TRUE(readWholeFile(path, content, error));
    EXPECT_EQ(content, hhxText(c.lines));
    EXPECT_TRUE(loadHhxFile(path).ok());
    // The directory does not exist, so a message comes back in place of the empty string that
    // means success.
    EXPECT_NE(writeHhxFile(dir.file("missing/ZR80-firmware.hhx"), c.lines), "");
}

}  // namespace
}  // namespace zr80::firmware
