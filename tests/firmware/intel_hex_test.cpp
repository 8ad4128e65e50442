/*
 * Feeds small Intel HEX texts, built record by record, to parseIntelHex() and checks what comes
 * back: the word image, the log, the error with its line, and the dropped bytes. A test lists its
 * records as strings, and parse() joins them with a line ending and runs the parser. Data is
 * placed by byte address, paired low byte first into 16-bit words, and its end is rounded up to
 * blocks of 0x400 words. Log and error texts are compared literally, so a change to their wording,
 * or to the order in which the parser checks a record, shows up here. The tests share no state.
 */
#include "firmware/intel_hex.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "device/protocol.h"
#include "firmware_test_support.h"

namespace zr80::firmware {
namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

// The line ending is an argument so that the same list of lines can be read with LF, CR or CRLF;
// CRLF applies unless a test asks for another.
HexParse parse(const Lines& lines, const char* end = "\r\n") {
    return parseIntelHex(joinLines(lines, end));
}

TEST(HexParser, LogAndWordsOfASmallFile) {
    // Record addresses count bytes while image indexes count 16-bit words, so 0x0800 becomes word
    // 0x400 and 0x0810 becomes word 0x408. The type 3 and type 5 records carry four bytes that
    // must show in the log without being placed as data.
    const Lines file{
        hexLinearBase(0),
        hexRecord(0, 0x0800, {0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0x00}),
        hexRecord(0, 0x0810, {0xA1, 0xB2}),
        hexRecord(3, 0, {0x00, 0x00, 0x02, 0x00}),
        hexRecord(5, 0, {0x00, 0x00, 0x02, 0x00}),
        hexEof(),
    };
    const auto r = parse(file);
    ASSERT_TRUE(r.ok);
    // Each record here leaves a line with its address in decimal, and the type 4 record adds a
    // second one with the new base. The summary follows from the last data word, 0x408 = 1032:
    // 1032 / 1024 gives 1 whole block, and the end is the last word of the block holding it, (1 +
    // 1) * 1024 - 1 = 2047.
    const Lines expected{
        "addr: 0  Länge: 2  typ: 4  ",
        "new baseaddress: 0x00000000",
        "addr: 2048  Länge: 8  typ: 0  ",
        "addr: 2064  Länge: 2  typ: 0  ",
        "addr: 0  Länge: 4  typ: 3  ",
        "addr: 0  Länge: 4  typ: 5  ",
        "addr: 0  Länge: 0  typ: 1  ",
        " -- ende --- ",
        "AdresseMax: 1032",
        "Blöcke á 0x400: 1",
        "finale Endadresse: 2047",
    };
    EXPECT_EQ(r.log, expected);
    ASSERT_EQ(r.words.size(), protocol::kFlashSize);
    EXPECT_EQ(r.words[0x400], 0x2211) << "byte 2n + 256 * byte 2n+1";
    EXPECT_EQ(r.words[0x401], 0x0033);
    EXPECT_EQ(r.words[0x402], 0x5544);
    EXPECT_EQ(r.words[0x403], 0x0066);
    EXPECT_EQ(r.words[0x404], 0xFFFF) << "gaps stay erased";
    EXPECT_EQ(r.words[0x408], 0xB2A1);
    EXPECT_EQ(r.words[0x3FF], 0xFFFF);
    EXPECT_EQ(r.lastDataWord, 0x408);
    EXPECT_EQ(r.endAddress, 0x7FF);
}

TEST(HexParser, BaseAddressRecordsPlaceTheData) {
    struct Case {
        const char* what;
        Lines records;
        std::size_t word;  // where byte 0 lands, as a word address
    };
    // Linear base 1 means 1 << 16, so byte 0x10000 + 4 is word 0x8002; segment base 0x1000 times
    // 16 gives the same address. In the last case the later base must replace the earlier one:
    // were segment 0x0800 still added, the data would land at word 0x4408 instead of 0x408.
    const std::vector<Case> cases{
        {"linear base", {hexLinearBase(1), hexRecord(0, 0x0004, {0x12, 0x34})}, 0x8002},
        {"segment base times 16",
         {hexSegmentBase(0x1000), hexRecord(0, 0x0004, {0x12, 0x34})},
         0x8002},
        {"segment base not on 64 KiB",
         {hexSegmentBase(0x0123), hexRecord(0, 0x0010, {0x12, 0x34})},
         (0x1230 + 0x10) / 2},
        {"linear after segment",
         {hexSegmentBase(0x0800), hexLinearBase(0), hexRecord(0, 0x810, {0x12, 0x34})},
         0x408},
    };
    for (const Case& c : cases) {
        Lines file = c.records;
        file.push_back(hexEof());
        const auto r = parse(file);
        ASSERT_TRUE(r.ok) << c.what;
        // The bytes 0x12, 0x34 read back as 0x3412 because the byte at the even address is the low
        // half of the word.
        EXPECT_EQ(r.words[c.word], 0x3412) << c.what;
        EXPECT_EQ(r.lastDataWord, static_cast<std::int32_t>(c.word)) << c.what;
    }
    // Inside a segment the offset wraps at 64 KiB, as Intel HEX defines it.
    const auto wrap = parse({hexSegmentBase(0x1000), hexRecord(0, 0xFFFE, {1, 2, 3, 4}), hexEof()});
    // The base is 0x10000, so bytes 1 and 2 go to 0x1FFFE and 0x1FFFF, which is word 0xFFFF. Bytes
    // 3 and 4 return to offset 0 of the same segment, byte 0x10000 or word 0x8000, and word
    // 0x10000 stays erased.
    ASSERT_TRUE(wrap.ok);
    EXPECT_EQ(wrap.words[0xFFFF], 0x0201);
    EXPECT_EQ(wrap.words[0x8000], 0x0403);
    EXPECT_EQ(wrap.words[0x10000], 0xFFFF);
    // A linear record runs on across 64 KiB.
    const auto run = parse({hexLinearBase(1), hexRecord(0, 0xFFFE, {1, 2, 3, 4}), hexEof()});
    // Same offset and data as the segment case, so the two differ only in the kind of base: here
    // bytes 3 and 4 go on to byte 0x20000, which is word 0x10000.
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.words[0xFFFF], 0x0201);
    EXPECT_EQ(run.words[0x10000], 0x0403);
}

TEST(HexParser, ChecksumErrors) {
    Lines file{hexRecord(0, 0x0800, {1, 2, 3, 4}), hexEof()};
    // Swaps the digit for a different but valid one. The line keeps its length and stays
    // hexadecimal, so the checksum is the one thing wrong with it.
    file[0].back() = file[0].back() == '0' ? '1' : '0';  // last checksum digit
    const auto first = parse(file);
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.errorLine, 1u);
    const std::string needed = first.error.substr(first.error.size() - 4);
    // The record's own line comes before the checksum complaint, so its fields are logged even
    // though it is then refused. The general failure line and the precise reason close the log, in
    // that order.
    EXPECT_EQ(first.log, (Lines{"addr: 2048  Länge: 4  typ: 0  ",
                                "!!!!!!!!!!!!!! FEHLER Checksumme !!!!!!!!!!!!!!!",
                                "FEHLER load and parse Datei HEX", first.error}));
    // rfind() with position 0 can match at the very start only, which makes this a prefix test.
    // The checksum values themselves are left open.
    EXPECT_EQ(first.error.rfind("line 1: checksum 0x", 0), 0u) << first.error;
    EXPECT_NE(first.error.find(", the record needs 0x"), std::string::npos) << first.error;
    // A failed parse hands back no partial image, so a caller cannot pick up half a file by
    // overlooking ok.
    EXPECT_TRUE(first.words.empty());

    // After the end of file record nothing but blank lines may follow.
    Lines late{hexRecord(0, 0x0800, {1, 2, 3, 4}), hexEof(), hexRecord(0, 0x0900, {9, 9})};
    // Index 10 is the second digit of the first data byte (':' plus eight digits of length,
    // address and type come before it), so 09 turns into 08 and the checksum no longer fits. The
    // error expected is still the one about data after the end, which therefore takes precedence
    // over the checksum.
    late[2][10] = '8';
    const auto after = parse(late);
    EXPECT_FALSE(after.ok);
    EXPECT_EQ(after.error, "line 3: data after the end-of-file record");
}

TEST(HexParser, EndOfFileRecordAndUnreadableLines) {
    // Three log lines are the record, the failure line and the reason: the summary with block
    // count and end address must not appear for a file that was cut off.
    const auto noEnd = parse({hexRecord(0, 0x0800, {1, 2})});
    EXPECT_FALSE(noEnd.ok);
    EXPECT_EQ(noEnd.log[noEnd.log.size() - 2], "FEHLER load and parse Datei HEX");
    EXPECT_EQ(noEnd.log.back(), "no end-of-file record (the file ends after line 1)");
    EXPECT_EQ(noEnd.log.size(), 3u);

    // A line that is no record ends the parse and names itself, before the
    // end of file record and after it; after it, blank lines are fine.
    for (const std::string bad : {"", ":10", ":02080000010", ":0G0800000102F5", "garbage"}) {
        const auto before = parse({hexRecord(0, 0x0800, {1, 2}), bad, hexEof()});
        EXPECT_FALSE(before.ok) << bad;
        EXPECT_EQ(before.errorLine, 2u) << bad;
        // Unlike a record with a wrong checksum, a line that cannot be read as a record gets no
        // "addr:" line of its own.
        EXPECT_EQ(before.log, (Lines{"addr: 2048  Länge: 2  typ: 0  ",
                                     "FEHLER load and parse Datei HEX", before.error}))
            << bad;
        EXPECT_EQ(before.error.rfind("line 2: ", 0), 0u) << before.error;
        // The same strings placed after the end record: the blank one is accepted, the others
        // still fail the file.
        EXPECT_EQ(parse({hexRecord(0, 0x0800, {1, 2}), hexEof(), bad}).ok, bad.empty()) << bad;
    }
    // Data records after the end of file record are refused, not used.
    const auto late = parse({hexEof(), hexRecord(0, 0x0800, {1, 2})});
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.error, "line 2: data after the end-of-file record");
}

// Every record is checked whole; what is wrong is said with its line.
TEST(HexParser, MalformedRecordsAreRefusedNamingLineAndReason) {
    // Four data bytes make 18 hex digits, 19 characters with the colon. The digit counts and
    // column numbers in the expected errors below rest on that length.
    const std::string good = hexRecord(0, 0x0800, {1, 2, 3, 4});
    struct Case {
        std::string record;  // stands on line 2, after a good one
        const char* error;
    };
    // The order of checks shows in the texts: a trailing blank also makes the digit count odd, yet
    // the blank is what gets reported, at column 20. With "00" appended there are 10 bytes, and
    // without length, address, type and checksum 5 remain as data against a length field of 4. The
    // 0x7F literal is split in two because the hex escape would otherwise take in the E that
    // follows.
    const std::vector<Case> cases{
        // Type 02 of length 1 would take the checksum byte as its second byte.
        {":0100000210ED", "line 2: record type 0x02 needs 2 data bytes, has 1"},
        {hexRecord(4, 0, {0, 1, 2, 3}), "line 2: record type 0x04 needs 2 data bytes, has 4"},
        {hexRecord(4, 0, {}), "line 2: record type 0x04 needs 2 data bytes, has 0"},
        {hexRecord(3, 0, {0, 1}), "line 2: record type 0x03 needs 4 data bytes, has 2"},
        {hexRecord(5, 0, {0}), "line 2: record type 0x05 needs 4 data bytes, has 1"},
        {hexRecord(1, 0, {7}), "line 2: record type 0x01 needs 0 data bytes, has 1"},
        {hexRecord(6, 0, {}), "line 2: unknown record type 0x06"},
        {hexRecord(7, 0, {1, 2}), "line 2: unknown record type 0x07"},
        {hexRecord(0xFF, 0, {}), "line 2: unknown record type 0xFF"},
        {";" + good.substr(1), "line 2: does not start with ':' but with ';'"},
        {good + "00", "line 2: length field 4, record has 5 bytes"},
        {good + "0", "line 2: odd number of hex digits (19)"},
        {good + " ", "line 2: ' ' at column 20 is not a hexadecimal digit"},
        {":1008000001020304F3", "line 2: length field 16, record has 4 bytes"},
        {"\xEF\xBB\xBF" + good, "line 2: starts with a byte-order mark"},
        {std::string("\x7F"
                     "ELF\x02\x01",
                     6),
         "line 2: does not start with ':' but with byte 0x7F"},
    };
    for (const Case& c : cases) {
        // The first record sits at 0x0C00, clear of the 0x0800 used by the cases, so an overlap
        // cannot be the reason for a refusal.
        const auto r = parse({hexRecord(0, 0x0C00, {9, 9}), c.record, hexEof()});
        EXPECT_FALSE(r.ok) << c.record;
        EXPECT_EQ(r.error, c.error) << c.record;
        EXPECT_EQ(r.errorLine, 2u) << c.record;
        ASSERT_GE(r.log.size(), 2u);
        EXPECT_EQ(r.log[r.log.size() - 2], "FEHLER load and parse Datei HEX");
        EXPECT_EQ(r.log.back(), c.error);
    }
    // A byte-order mark at the file's start is named on line 1.
    EXPECT_EQ(parseIntelHex("\xEF\xBB\xBF" + good + "\n" + hexEof() + "\n").error,
              "line 1: starts with a byte-order mark");
    // The well-formed types of the right length pass.
    EXPECT_TRUE(parse({good, hexRecord(3, 0, {0, 0, 1, 0}), hexRecord(5, 0, {0, 0, 1, 0}),
                       hexSegmentBase(0), hexLinearBase(0), hexEof(), "", ""})
                    .ok);
}

// Data the firmware file will not carry are named, with their range; a file
// that leaves nothing for it fails.
TEST(HexParser, DroppedDataIsToldAndNothingToCarryFails) {
    // One record on either side of the image and one inside it. The two bytes at 0x0800 are what
    // lets the parse succeed, since a file with dropped data alone is an error.
    const auto r =
        parse({hexRecord(0, 0x0100, {1, 2, 3, 4}), hexRecord(0, 0x0800, {5, 6}), hexLinearBase(3),
               hexRecord(0, 0, std::vector<unsigned>(16, 0xAA)), hexEof()});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.dropped.size(), 2u);
    // The range is inclusive at both ends: 0x100 to 0x103 are four bytes. The reason is part of
    // the comparison.
    EXPECT_EQ(r.dropped[0], (DroppedBytes{0x100, 0x103, 4,
                                          "below word 0x400 (the boot loader's area, never in a "
                                          "firmware file)"}));
    EXPECT_EQ(r.dropped[1], (DroppedBytes{0x30000, 0x3000F, 16,
                                          "beyond the firmware image (words 0x00000-0x157F7)"}));
    EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                        "!!! dropped 16 bytes at byte addresses 0x30000-0x3000F: beyond the "
                        "firmware image (words 0x00000-0x157F7)"),
              r.log.end());
    // The three ways to end up with nothing: no data records, data beyond the image, and data at
    // bytes 0x7FE and 0x7FF, which is word 0x3FF, the last one below the 0x400 limit.
    for (const Lines& nothing :
         {Lines{hexEof()}, Lines{hexLinearBase(3), hexRecord(0, 0, {1, 2}), hexEof()},
          Lines{hexRecord(0, 0x07FE, {1, 2}), hexEof()}}) {
        const auto n = parse(nothing);
        EXPECT_FALSE(n.ok);
        EXPECT_EQ(n.error, "no data in the firmware image");
    }
}

TEST(HexParser, LineEndsAndLowerCaseReadTheSame) {
    const Lines file{hexLinearBase(0), hexRecord(0, 0x0800, {0xAB, 0xCD, 0xEF, 0x00}),
                     hexRecord(0, 0x0C00, {0xFE, 0xDC}), hexEof()};
    // This CRLF reading is the yardstick for the loop below. Its one word is checked first, so
    // that the comparisons do not merely show equal but wrong results.
    const auto reference = parse(file);
    ASSERT_TRUE(reference.ok);
    EXPECT_EQ(reference.words[0x400], 0xCDAB);
    Lines lower = file;
    for (auto& l : lower)
        for (auto& c : l)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Comparing the log as well as the words makes sure that a lone CR separates lines and that
    // CRLF is not read as two line ends, the second of which would be a blank line and thus an
    // error.
    for (const char* end : {"\n", "\r", "\r\n"})
        for (const Lines* f : std::initializer_list<const Lines*>{&file, &lower}) {
            const auto r = parse(*f, end);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.words, reference.words);
            EXPECT_EQ(r.log, reference.log);
        }
    // Nothing may follow the checksum byte.
    Lines trailing = file;
    // Two blanks are added and the message names the first: the record has 19 characters, so the
    // blank stands at column 20.
    trailing[1] += "  ";
    EXPECT_EQ(parse(trailing).error, "line 2: ' ' at column 20 is not a hexadecimal digit");
}

// Pins the rounding at block borders. The logged block count is lastWord / 1024 rounded down, and
// the end address is (count + 1) * 1024 - 1. Word 5119 is the last of its block and gives 4 and
// 5119; word 5120 opens the next and gives 5 and 6143.
TEST(HexParser, EndAddressIsTheEndOfTheLastBlock) {
    struct Case {
        std::int32_t lastWord;  // -1: no data
        const char* max;
        const char* blocks;
        const char* end;
    };
    // A file without data fails (see DroppedDataIsToldAndNothingToCarryFails).
    const std::vector<Case> cases{
        {0x12E5, "AdresseMax: 4837", "Blöcke á 0x400: 4", "finale Endadresse: 5119"},
        {0x13FF, "AdresseMax: 5119", "Blöcke á 0x400: 4", "finale Endadresse: 5119"},
        {0x1400, "AdresseMax: 5120", "Blöcke á 0x400: 5", "finale Endadresse: 6143"},
        {0x157F7, "AdresseMax: 88055", "Blöcke á 0x400: 85", "finale Endadresse: 88063"},
    };
    for (const Case& c : cases) {
        Lines file;
        if (c.lastWord >= 0) {
            // Splits the word's byte address over two records, because a data record holds only 16
            // address bits. Word 0x157F7 is byte 0x2AFEE, hence linear base 2 and offset 0xAFEE.
            const unsigned byte = 2u * static_cast<unsigned>(c.lastWord);
            file.push_back(hexLinearBase(byte >> 16));
            file.push_back(hexRecord(0, byte & 0xFFFF, {0x5A, 0x00}));
        }
        file.push_back(hexEof());
        const auto r = parse(file);
        ASSERT_TRUE(r.ok) << c.lastWord;
        ASSERT_GE(r.log.size(), 3u);
        EXPECT_EQ(r.log[r.log.size() - 3], c.max);
        EXPECT_EQ(r.log[r.log.size() - 2], c.blocks);
        EXPECT_EQ(r.log[r.log.size() - 1], c.end);
        EXPECT_EQ(r.lastDataWord, c.lastWord);
    }
}

// The image ends at word 0x157F7 (bytes up to 0x2AFEF): everything inside it
// is kept, however the records are cut; nothing beyond it is.
TEST(HexParser, KeepsTheImageWholeAndNothingBeyond) {
    // With linear base 2 the 18 bytes cover 0x2AFDE to 0x2AFEF, ending exactly on the last image
    // byte. The filler counts up from 0x10, so the first word reads 0x1110 and the last, from
    // bytes 16 and 17, reads 0x2120; a shift by one byte would show.
    Lines file{hexLinearBase(2)};
    // Words 0x157EF..0x157F7 in a record starting at byte 0x2AFDE, then the
    // words from 0x157F8 on, which are not the tool's to program.
    std::vector<unsigned> last(18);
    for (unsigned k = 0; k < last.size(); ++k)
        last[k] = 0x10 + k;
    file.push_back(hexRecord(0, 0xAFDE, last));
    file.push_back(hexRecord(0, 0xAFF0, {1, 2, 3, 4, 5, 6, 7, 8}));
    file.push_back(hexLinearBase(0x100));
    file.push_back(hexRecord(0, 0, {9, 9}));
    file.push_back(hexEof());
    const auto r = parse(file);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.words.size(), protocol::kFlashSize);
    EXPECT_EQ(r.words[0x157EF], 0x1110);
    EXPECT_EQ(r.words[0x157F7], 0x2120);
    EXPECT_EQ(r.lastDataWord, 0x157F7);
    // Eight bytes from 0x2AFF0 plus the two at 0x1000000.
    EXPECT_EQ(r.bytesOutsideImage, 10u);
    // The end address is rounded to the block and not clipped to the image: 0x157F7 lies in block
    // 85, whose last word is 0x157FF, eight words past the image.
    EXPECT_EQ(r.endAddress, 0x157FF);
    // The last eight words of the file's block are no image words: named.
    ASSERT_EQ(r.dropped.size(), 2u);
    EXPECT_EQ(r.dropped[0].from, 0x2AFF0u);
    EXPECT_EQ(r.dropped[0].to, 0x2AFF7u);
    EXPECT_EQ(r.dropped[1].from, 0x1000000u);
}

// Two data records may not claim the same byte, even with equal content. The address reported is
// the first byte that clashes and not the start of the later record: 0x0800 to 0x0804 written over
// 0x0804 to 0x0807 names 0x00804.
TEST(HexParser, OverlappingDataIsRefusedNamingTheLine) {
    struct Case {
        const char* what;
        Lines records;
        std::size_t line;  // 0: no overlap
        const char* address;
    };
    // Overlap is judged on the final address, so linear base 1 plus 0x10 and segment 0x1001 times
    // 16 meet at 0x10010. Records that merely touch are fine, as is one without data bytes. In the
    // last case the record at 0x0808 closes the gap between two earlier ranges, and a byte inside
    // the joined range must still be found.
    const std::vector<Case> cases{
        {"same bytes twice",
         {hexRecord(0, 0x0800, {1, 2, 3, 4}), hexRecord(0, 0x0800, {1, 2, 3, 4})},
         2,
         "0x00800"},
        {"tail over head",
         {hexRecord(0, 0x0804, {1, 2, 3, 4}), hexRecord(0, 0x0800, {1, 2, 3, 4, 5})},
         2,
         "0x00804"},
        {"head over tail",
         {hexRecord(0, 0x0800, {1, 2, 3, 4}), hexRecord(0, 0x0900, {1}),
          hexRecord(0, 0x0803, {1, 2})},
         3,
         "0x00803"},
        {"inside a longer one",
         {hexRecord(0, 0x0800, {1, 2, 3, 4, 5, 6}), hexRecord(0, 0x0802, {1})},
         2,
         "0x00802"},
        {"one address by segment and by linear base",
         {hexLinearBase(1), hexRecord(0, 0x0010, {1, 2}), hexSegmentBase(0x1001),
          hexRecord(0, 0x0000, {3})},
         4,
         "0x10010"},
        {"beyond the image too",
         {hexLinearBase(0x100), hexRecord(0, 0, {1, 2}), hexRecord(0, 1, {3})},
         3,
         "0x1000001"},
        {"adjacent and interleaved records",
         {hexRecord(0, 0x0804, {1, 2, 3, 4}), hexRecord(0, 0x0800, {1, 2, 3, 4}),
          hexRecord(0, 0x0810, {1}), hexRecord(0, 0x0808, {1, 2, 3, 4, 5, 6, 7, 8}),
          hexRecord(0, 0x0811, {})},
         0,
         ""},
        {"into ranges merged before",
         {hexRecord(0, 0x0804, {1, 2, 3, 4}), hexRecord(0, 0x0800, {1, 2, 3, 4}),
          hexRecord(0, 0x0810, {1}), hexRecord(0, 0x0808, {1, 2, 3, 4, 5, 6, 7, 8}),
          hexRecord(0, 0x080F, {1})},
         5,
         "0x0080F"},
    };
    for (const Case& c : cases) {
        Lines file = c.records;
        file.push_back(hexEof());
        const auto r = parse(file);
        if (c.line == 0) {
            EXPECT_TRUE(r.ok) << c.what;
            continue;
        }
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.errorLine, c.line) << c.what;
        ASSERT_GE(r.log.size(), 3u);
        // An overlap adds a line of its own ahead of the two that end a failed log, so the last
        // three lines are checked.
        EXPECT_EQ(r.log[r.log.size() - 3],
                  "!!!!!!!!!!!!!! FEHLER Zeile " + std::to_string(c.line) + ": Daten ab Adresse " +
                      c.address +
                      " überschneiden sich mit einem früheren Datensatz !!!!!!!!!!!!!!!")
            << c.what;
        EXPECT_EQ(r.log[r.log.size() - 2], "FEHLER load and parse Datei HEX") << c.what;
        EXPECT_EQ(r.log.back(), "line " + std::to_string(c.line) + ": data at byte address " +
                                    c.address + " overlap an earlier record")
            << c.what;
    }
    // Also after the end of file record.
    EXPECT_FALSE(parse({hexRecord(0, 0x0800, {1}), hexEof(), hexRecord(0, 0x0800, {1})}).ok);
}

// One-byte records two bytes apart beyond the image, in one of three orders,
// each its own range: thousands of them, many blocks of the kept ranges.
Lines scatteredRecords(int count, const std::string& order) {
    // The order decides where a new range enters those already kept: at the end, at the front, or,
    // with even slots first and odd ones after, between two existing ranges.
    std::vector<int> slots;
    if (order == "ascending" || order == "interleaved")
        for (int k = 0; k < count; k += order == "interleaved" ? 2 : 1)
            slots.push_back(k);
    if (order == "interleaved")
        for (int k = 1; k < count; k += 2)
            slots.push_back(k);
    if (order == "descending")
        for (int k = count; k-- > 0;)
            slots.push_back(k);
    // The byte at 0x0800 gives the image some data, without which the parse would fail for another
    // reason. Base 0x10 puts the rest at 0x100000 and up, beyond the image.
    Lines file{hexRecord(0, 0x0800, {1}), hexLinearBase(0x10)};
    // The factor 2 leaves one free byte between neighbours, so the ranges do not join. The offset
    // must fit in 16 bits; 3000 records reach 0x176E.
    for (const int k : slots)
        file.push_back(hexRecord(0, static_cast<unsigned>(2 * k), {7}));
    return file;
}

TEST(HexParser, OverlapsAreFoundAmongThousandsOfScatteredRecords) {
    constexpr int kRecords = 3000;
    for (const std::string order : {"ascending", "descending", "interleaved"}) {
        Lines file = scatteredRecords(kRecords, order);
        // Fills the gap between two ranges, which then are one.
        file.push_back(hexRecord(0, 2 * 1234 + 1, {7}));
        // The control: the same records without a clash must pass, otherwise the refusals below
        // would prove nothing.
        Lines sound = file;
        sound.push_back(hexEof());
        const HexParse ok = parse(sound);
        EXPECT_TRUE(ok.ok) << order << ": " << ok.error;

        // The four probes hit the byte that filled the gap, the start of the range joined by it,
        // the last range and the first one. For example 2 * 1234 + 1 = 2469 = 0x9A5, at base
        // 0x100000 reported as 0x1009A5.
        for (const auto& [offset, clash] :
             {std::pair{2u * 1234 + 1, "0x1009A5"}, std::pair{2u * 1234, "0x1009A4"},
              std::pair{2u * 2999, "0x10176E"}, std::pair{0u, "0x100000"}}) {
            Lines bad = file;
            bad.push_back(hexRecord(0, offset, {7, 7}));
            bad.push_back(hexEof());
            const HexParse r = parse(bad);
            EXPECT_FALSE(r.ok) << order << " " << offset;
            // The end record is the last line, so the clashing record before it is on line size()
            // - 1.
            EXPECT_EQ(r.errorLine, bad.size() - 1) << order << " " << offset;
            EXPECT_EQ(r.error, "line " + std::to_string(bad.size() - 1) +
                                   ": data at byte address " + clash + " overlap an earlier record")
                << order << " " << offset;
        }
    }
}

// A file may drop data in more ranges than are listed: the first are listed,
// the others counted, bytes and ranges, and the log says so once.
TEST(HexParser, DroppedRangesBeyondTheListAreCounted) {
    constexpr int kRecords = 3000;
    Lines file = scatteredRecords(kRecords, "ascending");
    // Starts at offset 6000 while the last scattered byte is at 5998, so byte 5999 keeps it a
    // separate range. That makes 3001 ranges with 3003 bytes, and lets the count of ranges differ
    // from the count of bytes.
    file.push_back(hexRecord(0, 2 * kRecords, {7, 7, 7}));  // one range of three bytes
    file.push_back(hexEof());
    const HexParse r = parse(file);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.dropped.size(), kMaxDroppedRanges);
    EXPECT_EQ(r.dropped.back(),
              (DroppedBytes{0x100000 + 2 * (kMaxDroppedRanges - 1),
                            0x100000 + 2 * (kMaxDroppedRanges - 1), 1,
                            "beyond the firmware image (words 0x00000-0x157F7)"}));
    // Of the 3001 ranges, those past the limit are counted: the log line expected below has 2001
    // of them, with 2003 bytes because the last range holds three. The bytesOutsideImage total
    // covers listed and unlisted ranges together.
    EXPECT_EQ(r.droppedRangesNotListed, kRecords - kMaxDroppedRanges + 1);
    EXPECT_EQ(r.droppedBytesNotListed, kRecords - kMaxDroppedRanges + 3);
    EXPECT_EQ(r.bytesOutsideImage, kRecords + 3u);
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(),
                         "!!! dropped 2003 more bytes in 2001 more ranges, not listed one by one"),
              1);
}

// The log of a file with more records than it lists: the first records'
// lines, one line with the count of the others, then the rest as always.
TEST(HexParser, TheLogListsTheFirstRecordsAndCountsTheOthers) {
    Lines file{hexRecord(0, 0x0800, {1})};
    // Records without data bytes can repeat address 0 freely, as they occupy nothing and cannot
    // overlap. With the first record and the end record the file has kMaxLoggedRecords + 12
    // records, hence the 12 in the line expected below.
    for (std::size_t k = 0; k < kMaxLoggedRecords + 10; ++k)
        file.push_back(hexRecord(0, 0, {}));
    file.push_back(hexEof());
    const HexParse r = parse(file);
    ASSERT_TRUE(r.ok) << r.error;
    // The five lines beyond the limit are the count of the others, the end marker and the three
    // summary lines.
    ASSERT_EQ(r.log.size(), kMaxLoggedRecords + 5);
    EXPECT_EQ(r.log[kMaxLoggedRecords - 1], "addr: 0  Länge: 0  typ: 0  ");
    EXPECT_EQ(r.log[kMaxLoggedRecords], "(und 12 weitere Datensätze)") << "the end record's too";
    EXPECT_EQ(r.log[kMaxLoggedRecords + 1], " -- ende --- ");
    EXPECT_EQ(r.log.back(), "finale Endadresse: 2047");

    // A fault after the listed records still ends the log.
    file.back() = "x";
    // The replaced end record no longer counts as a record, so 11 remain unlisted instead of 12.
    // The count must come before the failure lines, which the limit does not suppress.
    const HexParse bad = parse(file);
    ASSERT_FALSE(bad.ok);
    EXPECT_EQ(bad.log[kMaxLoggedRecords], "(und 11 weitere Datensätze)");
    EXPECT_EQ(bad.log[kMaxLoggedRecords + 1], "FEHLER load and parse Datei HEX");
    EXPECT_EQ(bad.log.back(),
              "line " + std::to_string(file.size()) + ": does not start with ':' but with 'x'");
}

}  // namespace
}  // namespace zr80::firmware
