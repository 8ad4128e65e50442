/*
 * Checks the HHX format in both directions: lines from buildHhxLines, images from loadHhx, and the
 * texts made from a loaded image. Writer output is decoded by decodeByHand and loader input often
 * comes from handFile, so either side is held against a second implementation of the format; some
 * tests also send written lines through the loader. A load starts from a base image and gives back
 * that image with the file's words laid over it or, on a fault, the base unchanged. Checksums
 * start from the device code and add the words, modulo 2^24.
 */
#include "firmware/hhx_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/atomic_file.h"
#include "firmware_test_support.h"
#include "model/str_to_int.h"

namespace zr80::firmware {
namespace {

using namespace testing_support;

// Realistic program words: 16 bits at even addresses, 8 at odd ones.
std::vector<std::uint16_t> programWords() {
    std::vector<std::uint16_t> w(protocol::kFlashSize, 0xFFFF);
    // Word 0x400 is 0xDC0B and word 0x401 is 0x0A. The odd ones fit the 8 bits a load keeps, so
    // written and loaded words can be compared directly.
    for (std::size_t a = 0; a < w.size(); ++a)
        w[a] = static_cast<std::uint16_t>(a % 2 ? (a * 7 + 3) & 0xFF : (a * 40503 + 11) & 0xFFFF);
    return w;
}

// codeH is the device code, 2 here, with which the checksum starts; codeL follows the full stop in
// the -dev line.
HhxFileSettings sampleSettings() {
    HhxFileSettings s;
    s.typ = "ZR80X4in4out";
    s.codeH = "2";
    s.codeL = "1";
    s.firmH = "0";
    s.firmL = "31";
    s.date = "05.03.2024";
    return s;
}

// Belongs to device code 1: handFile must be given the same number as stands before the full stop
// in -dev, or the checksum will not match.
const std::vector<std::string> kHeader{"-typ ZR80G", "-dev 1.1", "-fir 0.31", "-con 01.00",
                                       "-rel 05.03.2024"};

// A file built by hand after the format: the header, the checksum over the
// words from 0x400, and data line pairs for `words` from address `from` on.
std::vector<std::string> handFile(const std::vector<std::string>& header, std::int64_t code,
                                  std::int64_t from, const std::vector<std::uint16_t>& words) {
    std::int64_t sum = code;
    // Words below 0x400 still get data lines but stay out of the sum.
    for (std::size_t k = 0; k < words.size(); ++k)
        if (from + static_cast<std::int64_t>(k) >= kFirmwareFirstWord) sum += words[k];
    std::vector<std::string> lines = header;
    lines.push_back(hhxChecksumLine(static_cast<std::uint32_t>(sum % (1 << 24))));
    // Works in pairs of lines, 16 words a pair. A remainder under 16 would be summed but not
    // written, so callers pass multiples of 16.
    for (std::size_t k = 0; k + 16 <= words.size(); k += 16) {
        const std::int64_t a = from + static_cast<std::int64_t>(k);
        lines.push_back(hhxFirstLine(a, {words.begin() + k, words.begin() + k + 8}));
        lines.push_back(hhxSecondLine(a + 8, {words.begin() + k + 8, words.begin() + k + 16}));
    }
    return lines;
}

std::vector<std::uint16_t> sixteenWords(std::uint16_t start) {
    std::vector<std::uint16_t> w(16);
    // With start 0x2000, word 2 is 0x2222 and word 15 is 0x0F: even words may use 16 bits, odd
    // ones the low 8.
    for (std::uint16_t k = 0; k < 16; ++k)
        w[k] = static_cast<std::uint16_t>(k % 2 ? (start + k) & 0xFF : start + 0x111 * k);
    return w;
}

HhxLoad load(const std::vector<std::string>& lines, const FirmwareImage& base = {}) {
    return loadHhx(joinLines(lines), base);
}

// Decodes one payload by the format, independent of the loader.
void decodeByHand(std::string_view payload, std::int64_t& a, std::vector<std::uint16_t>& w) {
    a = std::stoll(std::string(payload.substr(0, 6)), nullptr, 16) / kHhxAddressFactor;
    w.clear();
    for (std::size_t k = 0; k < 8; ++k) {
        const std::int64_t f = std::stoll(std::string(payload.substr(6 + 5 * k, 5)), nullptr, 16);
        // The address is mixed in by exclusive or, so applying it again takes it out. Word 0x1234
        // at 0x400 is stored as 0x1634 times the data factor; at 0x157F8 the address counts as
        // 0x57F8.
        w.push_back(
            static_cast<std::uint16_t>(((f / kHhxDataFactor) ^ ((a + k) % 65536)) & 0xFFFF));
    }
}

TEST(HhxWriter, LinesFollowTheFormat) {
    const auto words = programWords();
    const std::int32_t end = 0x13FF;  // data ending at word 0x12E5
    const auto lines = buildHhxLines(words, end, sampleSettings(), 42);
    ASSERT_EQ(lines.size(), 5u + 1u + 512u);
    EXPECT_EQ(lines[0], "-typ ZR80X4in4out");
    EXPECT_EQ(lines[1], "-dev 2.1");
    EXPECT_EQ(lines[2], "-fir 0.31");
    EXPECT_EQ(lines[3], "-con 01.00");
    EXPECT_EQ(lines[4], "-rel 05.03.2024");

    std::int64_t sum = 2;
    for (std::int32_t a = 0x400; a <= end; ++a)
        sum += words[static_cast<std::size_t>(a)];
    char expected[8];
    std::snprintf(expected, sizeof expected, "%06X", static_cast<unsigned>(sum % (1 << 24)));
    ASSERT_EQ(lines[5].size(), kHhxChecksumLineLength);
    // The digits after the sixth are filler that depends on the seed.
    EXPECT_EQ(lines[5].substr(0, 7), std::string(":") + expected);

    for (std::size_t i = 5; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        ASSERT_EQ(l[0], ':');
        EXPECT_EQ(l.find_first_not_of("0123456789ABCDEF", 1), std::string::npos) << l;
        if (i > 5) {
            ASSERT_EQ(l.size(), kHhxDataLineLength) << "line " << i + 1;
        }
    }
    // Pairs from 0x400 upwards: payload at character 6, then at character 3.
    std::int64_t next = 0x400;
    for (std::size_t i = 6; i < lines.size(); ++i) {
        std::int64_t a = 0;
        std::vector<std::uint16_t> w;
        // Index 6 is the first line of a pair, so at even distances from it the payload starts at
        // index 5 and at odd ones at 2.
        decodeByHand(std::string_view(lines[i]).substr((i - 6) % 2 == 0 ? 5 : 2, 46), a, w);
        // Stops here on a wrong address, before it is used as an index into words.
        ASSERT_EQ(a, next) << "line " << i + 1;
        for (std::size_t k = 0; k < 8; ++k)
            ASSERT_EQ(w[k], words[static_cast<std::size_t>(a) + k]) << "word " << a + k;
        next += 8;
    }
    EXPECT_EQ(next, end + 1);

    const std::string text = hhxText(lines);
    EXPECT_EQ(text.substr(0, 5), "-typ ");
    EXPECT_EQ(splitLines(text).size(), lines.size());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.size(), [&] {
        std::size_t n = 0;
        for (const auto& l : lines)
            n += l.size() + 2;
        return n;
    }());
}

TEST(HhxWriter, WithoutDataOnlyHeaderAndChecksumLine) {
    auto s = sampleSettings();
    s.typ = " -frei (Typ3) - ";
    s.codeH = " 3 ";
    // The end -1 lies before the first word, so no data line is written and no word is added.
    const auto lines = buildHhxLines({}, -1, s, 1);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "-typ -frei (Typ3) -") << "values are trimmed";
    EXPECT_EQ(lines[1], "-dev 3.1");
    EXPECT_EQ(lines[5].substr(0, 7), ":000003") << "the checksum is the device code alone";
}

TEST(HhxWriter, DeviceCodeThatIsNoNumberStopsTheSave) {
    auto s = sampleSettings();
    // Blanks around the number are accepted, as " 3 " above shows; one inside it is not.
    for (const char* code : {"", "x", "1.5", "2 1"}) {
        s.codeH = code;
        EXPECT_THROW(buildHhxLines(programWords(), 0x7FF, s, 1), EConvertError) << code;
    }
}

TEST(HhxWriter, SavingAgainDiffersOnlyInTheFillerDigits) {
    const auto words = programWords();
    const auto a = buildHhxLines(words, 0x7FF, sampleSettings(), 1000);
    const auto b = buildHhxLines(words, 0x7FF, sampleSettings(), 2000);
    EXPECT_EQ(a, buildHhxLines(words, 0x7FF, sampleSettings(), 1000)) << "a seed gives one file";
    ASSERT_EQ(a.size(), b.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::string x = a[i], y = b[i];
        // Keeps what carries meaning: the colon and six checksum digits, or the 46 payload digits.
        // Header lines have no filler and are compared whole.
        if (i == 5) {
            x.resize(7), y.resize(7);
        } else if (i > 5) {
            const std::size_t at = (i - 6) % 2 == 0 ? 5 : 2;
            x = x.substr(at, 46), y = y.substr(at, 46);
        }
        EXPECT_EQ(x, y) << "line " << i + 1;
        differing += a[i] != b[i];
    }
    // Of the 134 lines the five header lines cannot differ, and filler may agree by chance, so
    // more than half is enough.
    EXPECT_GT(differing, a.size() / 2);
    EXPECT_EQ(load(a).image.words, load(b).image.words);
}

TEST(HhxLoader, RoundTripGivesTheWordsAndTheHeader) {
    auto words = programWords();
    words[0x401] = 0x1234;  // the device keeps 8 bits at odd addresses
    const auto r = load(buildHhxLines(words, 0x17FF, sampleSettings(), 7));
    ASSERT_TRUE(r.ok()) << r.detail;
    const FirmwareImage& img = r.image;
    EXPECT_EQ(img.imageBottom, 0x400);
    EXPECT_EQ(img.imageTop, 0x17FF);
    EXPECT_EQ(img.hhxDeviceCode, 2);
    // Header values keep the blank after the keyword; hhxInfo is what trims them.
    EXPECT_EQ(img.header.typ, " ZR80X4in4out");
    EXPECT_EQ(img.header.dev, " 2.1");
    EXPECT_EQ(img.header.fir, " 0.31");
    EXPECT_EQ(img.header.con, " 01.00");
    EXPECT_EQ(img.header.rel, " 05.03.2024");
    ASSERT_EQ(img.words.size(), protocol::kFlashSize);
    EXPECT_EQ(img.words[0x401], 0x34);
    for (std::size_t a = 0x400; a <= 0x17FF; ++a)
        if (a != 0x401) {
            ASSERT_EQ(img.words[a], words[a]) << a;
        }
    EXPECT_EQ(img.words[0x3FF], 0) << "not named by the file";
    EXPECT_EQ(img.words[0x1800], 0);
}

TEST(HhxLoader, HeaderOrderAndOtherLinesDoNotMatter) {
    const auto data = sixteenWords(0x2000);
    const auto reference = load(handFile(kHeader, 1, 0x400, data));
    ASSERT_TRUE(reference.ok()) << reference.detail;
    // The unknown keyword, the plain text and the empty line must be passed over, and -dev must be
    // found wherever it stands.
    const std::vector<std::string> shuffled{
        "ZR80 firmware", "-rel 01.01.2001", "-rel 05.03.2024", "-con 01.00", "",
        "-fir 0.31",     "-dev 1.1",        "-typ ZR80G",      "-ver 2",     "comment"};
    const auto r = load(handFile(shuffled, 1, 0x400, data));
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(r.image.words, reference.image.words);
    EXPECT_EQ(r.image.header.rel, " 05.03.2024") << "a later line replaces the value";
    EXPECT_EQ(r.image.header.typ, " ZR80G");
    EXPECT_EQ(r.image.hhxDeviceCode, 1);
    EXPECT_EQ(reference.image.words[0x40F], data[15]);
}

TEST(HhxLoader, ReadsLowerCaseAndLineEndsOfAnyKind) {
    auto lines = handFile(kHeader, 1, 0x400, sixteenWords(0xABCD));
    // Lowers the hexadecimal lines and leaves the header's keywords and values as they are. The
    // cast to unsigned char keeps tolower's argument from being negative.
    for (auto& l : lines)
        if (l[0] == ':')
            for (auto& c : l)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* end : {"\r\n", "\n", "\r"}) {
        const auto r = loadHhx(joinLines(lines, end));
        ASSERT_TRUE(r.ok()) << r.detail;
        EXPECT_EQ(r.image.words[0x400], 0xABCD);
    }
}

TEST(HhxLoader, LastLineWithoutPartnerIsNotRead) {
    const auto data = sixteenWords(0x3000);
    auto lines = handFile(kHeader, 1, 0x400, data);
    // A first line for 0x410 whose words the checksum does not cover.
    lines.push_back(hhxFirstLine(0x410, {1, 2, 3, 4, 5, 6, 7, 8}));
    // Reading that line would add 36 to the sum and end in checksumMismatch, so success shows it
    // was skipped.
    const auto r = load(lines);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(r.image.imageTop, 0x40F);
    EXPECT_EQ(r.image.words[0x410], 0);
    // Even one that is no data line at all.
    lines.back() = "not a data line";
    EXPECT_TRUE(load(lines).ok());
}

TEST(HhxLoader, FaultsLeaveTheImageAsItWas) {
    using Edit = std::function<void(std::vector<std::string>&)>;
    const auto good = handFile(kHeader, 1, 0x400, sixteenWords(0x1000));
    // Reported lines count from 1, hence the + 1 on these indexes; 0 stands for a fault that is
    // not tied to a single line.
    const std::size_t checksumLine = 5, firstData = 6;  // indexes into `good`
    struct Case {
        const char* what;
        Edit edit;
        HhxFault fault;
        std::size_t line;
    };
    // Each edit breaks one thing in a copy of the good lines. The checksum covers the file as a
    // whole, so a changed word is reported at the checksum line and not at its own.
    const std::vector<Case> cases{
        {"checksum digit altered", [](auto& l) { l[5][6] = l[5][6] == '1' ? '2' : '1'; },
         HhxFault::checksumMismatch, checksumLine + 1},
        {"word altered to another value",
         [](auto& l) {
             // The first word's field; a step of the data factor changes the value by one.
             auto payload = l[6].substr(5, 46);
             // The stored field for 0x1000 at 0x400 is 0x1400 times the factor; one step makes it
             // 0x1401, which decodes to 0x1001.
             auto field = std::stoll(payload.substr(6, 5), nullptr, 16) + kHhxDataFactor;
             char buf[8];
             std::snprintf(buf, sizeof buf, "%05llX", static_cast<unsigned long long>(field));
             // Skips the 5 leading characters and the 6 address digits; five digits replace five,
             // so the line keeps its length.
             l[6].replace(5 + 6, 5, buf);
         },
         HhxFault::checksumMismatch, checksumLine + 1},
        {"no checksum line", [](auto& l) { l.resize(5); }, HhxFault::noChecksumLine, 0},
        {"checksum not hexadecimal", [](auto& l) { l[5][3] = 'G'; }, HhxFault::notHexadecimal,
         checksumLine + 1},
        {"word field not hexadecimal", [](auto& l) { l[7][20] = ' '; }, HhxFault::notHexadecimal,
         firstData + 2},
        {"data line cut short", [](auto& l) { l[6].resize(40); }, HhxFault::notHexadecimal,
         firstData + 1},
        {"words beyond the last block",
         [](auto& l) {
             // This line runs to 0x15800, one past the last block. Erased values do not excuse
             // that: the addresses alone give outsideImage, reported at the first of the two
             // lines.
             l.push_back(hhxFirstLine(0x157F9, std::vector<std::uint16_t>(8, 0xFFFF)));
             l.push_back(hhxSecondLine(0x15801, std::vector<std::uint16_t>(8, 0xFFFF)));
         },
         HhxFault::outsideImage, firstData + 3},
        {"device code without full stop", [](auto& l) { l[1] = "-dev 1"; }, HhxFault::noDeviceCode,
         0},
        {"device code not a number", [](auto& l) { l[1] = "-dev x.1"; }, HhxFault::noDeviceCode, 0},
        {"no device line", [](auto& l) { l.erase(l.begin() + 1); }, HhxFault::noDeviceCode, 0},
    };
    // Its values differ from the good file's (word 0x1000, top 0x40F, code 1), so a partly applied
    // load would show.
    FirmwareImage base;
    base.words[0x400] = 0x5555;
    base.imageBottom = 0x400;
    base.imageTop = 0x4FF;
    base.hhxDeviceCode = 2;
    base.header.typ = " earlier";
    ASSERT_TRUE(load(good, base).ok());
    for (const Case& c : cases) {
        auto lines = good;
        c.edit(lines);
        const auto r = load(lines, base);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.fault, c.fault) << c.what << ": " << r.detail;
        EXPECT_EQ(r.line, c.line) << c.what;
        EXPECT_EQ(r.image.words, base.words) << c.what;
        EXPECT_EQ(r.image.imageBottom, 0x400) << c.what;
        EXPECT_EQ(r.image.imageTop, 0x4FF) << c.what;
        EXPECT_EQ(r.image.hhxDeviceCode, 2) << c.what;
        EXPECT_EQ(r.image.header.typ, " earlier") << c.what;
    }
}

TEST(HhxLoader, UnreadableFileFails) {
    const auto r = loadHhxFile("/nonexistent/zr80/firmware.hhx");
    EXPECT_EQ(r.fault, HhxFault::unreadable);
    EXPECT_FALSE(r.detail.empty());
}

TEST(HhxLoader, SecondLoadReplacesOnlyTheWordsItNames) {
    const auto first = load(handFile(kHeader, 1, 0x400, std::vector<std::uint16_t>(64, 0x77)));
    ASSERT_TRUE(first.ok());
    // Its checksum covers its own words only, not those left from the first load.
    const auto second = load(handFile(kHeader, 1, 0x420, sixteenWords(0x4000)), first.image);
    ASSERT_TRUE(second.ok()) << second.detail;
    // The bounds are those of the latest file, not the union with the first.
    EXPECT_EQ(second.image.imageBottom, 0x420);
    EXPECT_EQ(second.image.imageTop, 0x42F);
    EXPECT_EQ(second.image.words[0x41F], 0x77);
    EXPECT_EQ(second.image.words[0x420], 0x4000);
    EXPECT_EQ(second.image.words[0x430], 0x77);
}

// Files run to the end of the last 0x400-word block, 0x157FF; the image ends
// at 0x157F7.
TEST(HhxLoader, WordsBeyondTheImageAreNeverStored) {
    auto words = programWords();
    words.resize(protocol::kFlashSize);
    // words ends at 0x157F7, eight words short of kFileLastWord; the writer fills those with
    // 0xFFFF, as the decoded last line below confirms.
    const auto file = buildHhxLines(words, kFileLastWord, sampleSettings(), 3);
    const auto r = load(file);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(r.image.imageTop, kImageLastWord);
    EXPECT_EQ(r.image.words.size(), protocol::kFlashSize);
    EXPECT_EQ(r.image.words[0x157F6], words[0x157F6]);
    EXPECT_EQ(r.image.words[0x157F7], words[0x157F7]);
    // The last second line names 0x157F8..0x157FF, all erased.
    std::int64_t a = 0;
    std::vector<std::uint16_t> w;
    decodeByHand(std::string_view(file.back()).substr(2, 46), a, w);
    EXPECT_EQ(a, 0x157F8);
    EXPECT_EQ(w, std::vector<std::uint16_t>(8, 0xFFFF));

    // Any other value there is refused, even with a checksum that covers it.
    std::vector<std::uint16_t> last(16, 0xFFFF);
    last[9] = 0x1234;  // word 0x157F9
    // Distinct from outsideImage: these addresses are inside the last block but hold no image
    // words.
    const auto beyond = load(handFile(kHeader, 1, 0x157F0, last));
    EXPECT_EQ(beyond.fault, HhxFault::dataBeyondImage) << beyond.detail;
    last[9] = 0xFFFF;
    last[7] = 0x0012;
    // Index 7 is 0x157F7, the image's last word. The sum counts the words as the file gives them,
    // including the eight erased ones behind the image and the full 0xFFFF at odd addresses, and
    // the load has to agree.
    const auto inside = load(handFile(kHeader, 1, 0x157F0, last));
    ASSERT_TRUE(inside.ok()) << inside.detail;
    EXPECT_EQ(inside.image.imageBottom, 0x157F0);
    EXPECT_EQ(inside.image.imageTop, 0x157F7);
    EXPECT_EQ(inside.image.words[0x157F7], 0x12);
}

TEST(HhxMessages, LinesOfTheFirmwarePane) {
    auto r = load(handFile(kHeader, 1, 0x400, sixteenWords(1)));
    ASSERT_TRUE(r.ok());
    const std::vector<std::string> expected{
        " ",
        "14:05:09:",
        "Firmwaredatei \"/tmp/zr80.hhx\" erfolgreich geladen.",
        " ",
        "file ready to program - press \"start update firmware\"",
        " ",
        "   - target device:  ZR80G",
        "   - firmware version hhx-file:  0.31",
        "   - firmware release date:  05.03.2024",
        " ",
    };
    // The two blanks before ZR80G are the label's own and the one kept in the header value.
    EXPECT_EQ(loadedLines(r.image, "/tmp/zr80.hhx", "14:05:09"), expected);
    // Another code: the same lines with "-unknown-", then one naming its kind.
    struct Case {
        int code;
        const char* kind;
    };
    for (const Case& c : {Case{0, "0 (unbekannt)"}, Case{3, "3 (unbekannt)"},
                          Case{11, "11 (ZR80 Buzzer)"}, Case{12, "12 (unbekannt)"}}) {
        r.image.hhxDeviceCode = c.code;
        std::vector<std::string> lines = expected;
        // -unknown- replaces the header's value, so its leading blank goes as well. Code 11 is
        // treated this way although its kind has a name.
        lines[6] = "   - target device: -unknown-";
        lines.push_back(std::string("   - Gerätetyp laut Gerätecode: ") + c.kind);
        EXPECT_EQ(loadedLines(r.image, "/tmp/zr80.hhx", "14:05:09"), lines) << c.code;
    }
    // Code 2 is accepted, and the name shown is still the -typ text ZR80G, not the name that goes
    // with the code.
    r.image.hhxDeviceCode = 2;
    EXPECT_EQ(loadedLines(r.image, "/tmp/zr80.hhx", "14:05:09"), expected);
    EXPECT_EQ(loadFailedLine("/tmp/x.hhx"), "Fehler bei \"laden Firmware-Datei\" /tmp/x.hhx");
}

TEST(HhxInfo, KindNamesAfterTheTypeList) {
    struct Case {
        std::int32_t code;
        const char* name;
    };
    // Code 3 has an entry in the type list, yet no kind name here; codes outside the list give the
    // same text.
    for (const Case& c : {Case{1, "ZR80G"}, Case{2, "ZR80X4in4out"}, Case{11, "ZR80 Buzzer"},
                          Case{3, "unbekannt"}, Case{10, "unbekannt"}, Case{0, "unbekannt"},
                          Case{-1, "unbekannt"}, Case{12, "unbekannt"}})
        EXPECT_EQ(hhxKindName(c.code), c.name) << c.code;
    EXPECT_EQ(hhxKindText(2), "2 (ZR80X4in4out)");
    EXPECT_EQ(hhxKindText(7), "7 (unbekannt)");
}

TEST(HhxInfo, FieldsAndWordLines) {
    const auto r = load(handFile(kHeader, 1, 0x400, sixteenWords(0x100)));
    ASSERT_TRUE(r.ok());
    const auto info = hhxInfo(r.image);
    std::vector<std::string> text;
    for (const auto& f : info)
        text.push_back(f.key + "=" + f.value + (f.isNumber ? "#" : ""));
    // The device code 1, 17336 for the even words and 64 for the odd ones make 17401.
    const std::uint32_t sum = 1 + [] {
        std::uint32_t s = 0;
        for (auto w : sixteenWords(0x100))
            s += w;
        return s;
    }();
    EXPECT_EQ(text, (std::vector<std::string>{
                        "typ=ZR80G", "dev=1.1", "fir=0.31", "con=01.00", "rel=05.03.2024",
                        "deviceCode=1#", "kind=1#", "kindName=ZR80G", "imageBottom=1024#",
                        "imageTop=1039#", "checksum=" + std::to_string(sum) + "#"}));
    // kind and kindName share one line, so eleven fields give ten lines and the indexes after kind
    // shift by one.
    EXPECT_EQ(hhxInfoLines(r.image),
              (std::vector<std::string>{"typ: ZR80G", "dev: 1.1", "fir: 0.31", "con: 01.00",
                                        "rel: 05.03.2024", "deviceCode: 1", "kind: 1 (ZR80G)",
                                        "imageBottom: 1024", "imageTop: 1039",
                                        "checksum: " + std::to_string(sum)}));
    // Surrounding blanks go, also when there are several; inner control
    // characters stay in the values and are escaped in the lines.
    const auto odd = load(handFile(
        {"-typ   ZR80 Buzzer  ", "-dev 11.1", "-fir\t0.31", "-con 01\x1b.00", "-rel 05.03.2024"},
        11, 0x400, sixteenWords(0x100)));
    // The 11 given to handFile matches -dev 11.1. The tab after -fir has to count as a blank.
    ASSERT_TRUE(odd.ok()) << odd.detail;
    const auto oddInfo = hhxInfo(odd.image);
    EXPECT_EQ(oddInfo[0].value, "ZR80 Buzzer");
    EXPECT_EQ(oddInfo[2].value, "0.31");
    EXPECT_EQ(oddInfo[3].value, "01\x1b.00");
    EXPECT_EQ(oddInfo[7].value, "ZR80 Buzzer");
    const auto oddLines = hhxInfoLines(odd.image);
    EXPECT_EQ(oddLines[0], "typ: ZR80 Buzzer");
    EXPECT_EQ(oddLines[3], "con: 01\\x1B.00");
    EXPECT_EQ(oddLines[6], "kind: 11 (ZR80 Buzzer)");

    EXPECT_EQ(hhxWordLines(r.image, 1023, 1025),
              (std::vector<std::string>{"1023 0", "1024 256", "1025 1"}));
    EXPECT_TRUE(hhxWordLines(r.image, 5, 4).empty());
    // A range that leaves the image gives nothing at all; it is not cut down to the part that
    // exists.
    EXPECT_TRUE(hhxWordLines(r.image, -1, 4).empty());
    EXPECT_EQ(hhxWordLines(r.image, kImageLastWord, kImageLastWord).size(), 1u);
    EXPECT_TRUE(hhxWordLines(r.image, kImageLastWord, kImageLastWord + 1).empty());
}

}  // namespace
}  // namespace zr80::firmware
