/*
 * Pins down the text form of a configuration: fourteen header lines, splitter lines if there are
 * any, then one line per image cell. Text from buildHthText is cut by splitLines and handed to
 * parseHthLines, which writes cells into the caller's image and returns header values and counts
 * in its result. Other tests feed hand-made lines, where a refusal shows as an unset value, a zero
 * count or an untouched image. The split lines are views, so the text behind them must outlive
 * them.
 */
#include "files/hth_file.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "model/constants.h"

namespace zr80 {
namespace {

std::vector<std::int32_t> emptyImage() {
    return std::vector<std::int32_t>(kImageSize, 0);
}

HthHeader sampleHeader() {
    HthHeader h;
    h.date = "05.03.2024";
    h.time = "14:05:09";
    h.hthFileName = "/home/tech/anlagen/nord.hth";
    h.hhxFileName = "C:\\firmware\\zr80.hhx";
    // In the order state, top, left, height, width, splitters. The empty splitter list keeps the
    // header at exactly fourteen lines, on which the tests below rely.
    h.window = {2, -8, 12, 1040, 1928, {}};
    return h;
}

TEST(HthWriter, HeaderAndDataLinesAreExact) {
    auto image = emptyImage();
    image[5] = 12;
    image[6] = -40000;
    image[67583] = 123456789;
    const std::string text = buildHthText(image, sampleHeader());
    const auto lines = splitLines(text);
    ASSERT_EQ(lines.size(), 14u + 67584u);
    const std::vector<std::string> header{
        "<<<target>>> ZR80 ",           "<<<type>>> config ",
        "<<<format>>>  0001 ",          "<<<relver>>> 0.24",
        "<<<reldate>>> 12/2023",        "<<<date>>> 05.03.2024",
        "<<<time>>> 14:05:09",          "<<<hthpath>>> /home/tech/anlagen/",
        "<<<hhxpath>>> C:\\firmware\\", "<<<#mainform#state>>> 2",
        "<<<#mainform#top>>> -8",       "<<<#mainform#left>>> 12",
        "<<<#mainform#height>>> 1040",  "<<<#mainform#width>>> 1928",
    };
    for (std::size_t k = 0; k < header.size(); ++k)
        EXPECT_EQ(lines[k], header[k]);
    EXPECT_EQ(lines[14], "[00000]-0");
    EXPECT_EQ(lines[14 + 5], "[00005]-12");
    // The first minus separates index and value, the second is the sign.
    EXPECT_EQ(lines[14 + 6], "[00006]--40000");
    EXPECT_EQ(lines.back(), "[67583]-123456789");
    // CR LF after every line, the last included; no byte-order mark.
    EXPECT_EQ(text.substr(0, 3), "<<<");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // splitLines also accepts a lone LF or CR, so only a count of CR LF pairs equal to the count
    // of lines shows that none was ended otherwise.
    std::size_t crlf = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        crlf += text[i] == '\r' && text[i + 1] == '\n';
    EXPECT_EQ(crlf, lines.size());
}

TEST(HthWriter, DirectoryPartEndsAtTheLastSeparator) {
    EXPECT_EQ(directoryPart("/a/b/c.hth"), "/a/b/");
    EXPECT_EQ(directoryPart("C:\\x\\y.hth"), "C:\\x\\");
    EXPECT_EQ(directoryPart("C:y.hth"), "C:");
    EXPECT_EQ(directoryPart("default.hth"), "");
    HthHeader h = sampleHeader();
    h.hthFileName = "default.hth";
    const std::string text = buildHthText(emptyImage(), h);
    const auto lines = splitLines(text);
    EXPECT_EQ(lines[7], "<<<hthpath>>> ") << "nothing behind the blank after the key";
}

TEST(HthParser, RoundTripKeepsEveryCell) {
    auto image = emptyImage();
    // The cast keeps the low 32 bits as a signed number, and the shift by 0 to 30 then shrinks it
    // while keeping its sign. For i = 1 the cast gives -1640531535 and the shift by one
    // -820265768.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::int32_t>(i * 2654435761u) >> (i % 31);  // all sizes and signs
    // The extremes of the type, then the edge of a five-character field: -9999 and 99999 just fill
    // it, 123456 would lose its last digit.
    image[0] = INT32_MIN;
    image[1] = INT32_MAX;
    image[2] = -9999;
    image[3] = 99999;
    image[4] = 123456;
    const std::string text = buildHthText(image, sampleHeader());
    auto back = emptyImage();
    const HthParseResult r = parseHthLines(splitLines(text), false, back);
    EXPECT_EQ(back, image);
    EXPECT_EQ(r.cellsRead, kImageSize);
}

TEST(HthParser, DataLines) {
    // A line counts only as a whole: five index characters in brackets, a minus, then a number
    // that reaches to the end of the line.
    struct Case {
        const char* line;
        int index;  // -1: the line is skipped
        std::int32_t value;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"[00005]-12", 5, 12},
             {"[00005]--12", 5, -12},
             {"[00007]-123456", 7, 123456},  // the whole number, not its first five characters
             {"[   12]-5", 12, 5},           // blanks before the index convert, as they always did
             {"[12]-5", -1, 0},              // index not five digits
             {"[70000]-1", -1, 0},           // outside the image
             {"[00005]-", -1, 0},
             {"[00005]-12 ", -1, 0},
             {"[00005]-1x", -1, 0},
             {"[0000x]-1", -1, 0},
             {"[00005]-99999999999", -1, 0},
             {"[", -1, 0},
         }) {
        auto image = emptyImage();
        // 777 is no value in the table, so a skipped line that still wrote to cell 5 would show.
        image[5] = image[7] = image[12] = 777;
        const HthParseResult r = parseHthLines({c.line}, false, image);
        if (c.index < 0) {
            EXPECT_EQ(r.cellsRead, 0) << c.line;
            EXPECT_EQ(image[5], 777) << c.line;
        } else {
            EXPECT_EQ(r.cellsRead, 1) << c.line;
            EXPECT_EQ(image[static_cast<std::size_t>(c.index)], c.value) << c.line;
        }
    }
}

TEST(HthParser, VersionLineDecidesCompatibility) {
    // An unset compatible means that the line was not taken as a version at all, which is not the
    // same as a version found too old.
    struct Case {
        const char* line;
        std::optional<bool> compatible;
    };
    // The part behind the point is not a decimal fraction: 0.3 would then lie above 0.24, but it
    // counts as older, as 3 is below 24. A version that is no number passes as compatible, an
    // empty one does not.
    for (const Case& c : std::initializer_list<Case>{
             {"<<<relver>>> 0.24", true},
             {"<<<relver>>> 0.23", false},
             {"<<<relver>>> 0.3", false},
             {"<<<relver>>> 1.00", true},
             {"<<<relver>>> x.y", true},
             {"<<<relver>>> ", false},  // empty counts as 0
             {"<<<relver>>>", false},
             {"<<<RELVER>>> 0.20", std::nullopt},  // keys are case-sensitive
             {"<<<target>>> ZR80 ", std::nullopt},
         }) {
        auto image = emptyImage();
        EXPECT_EQ(parseHthLines({c.line}, false, image).compatible, c.compatible) << c.line;
    }
}

TEST(HthParser, PathLinesAreKeptAsReadWhenLongerThanOneCharacter) {
    auto image = emptyImage();
    HthParseResult r =
        parseHthLines({"<<<hthpath>>> /a/b/", "<<<hhxpath>>>  C:\\fw\\ "}, false, image);
    // The value starts directly behind >>>, so the blank the writer puts there stays part of the
    // path.
    EXPECT_EQ(r.hthStartPath, " /a/b/");
    EXPECT_EQ(r.hhxStartPath, "  C:\\fw\\ ");
    // A single blank is what the writer leaves for a file name without a folder; it must not pass
    // for a start path.
    r = parseHthLines({"<<<hthpath>>> ", "<<<hhxpath>>>"}, false, image);
    EXPECT_FALSE(r.hthStartPath);
    EXPECT_FALSE(r.hhxStartPath);
    r = parseHthLines({"<<<hthpath>>> /first/", "<<<hthpath>>> /second/"}, false, image);
    EXPECT_EQ(r.hthStartPath, " /second/") << "the last line read counts";
}

TEST(HthParser, WindowLinesOnlyWithTheWindowFlag) {
    const std::vector<std::string_view> lines{
        "<<<#mainform#state>>> 2",     "<<<#mainform#top>>> -8",     "<<<#mainform#left>>>   12",
        "<<<#mainform#height>>> 1040", "<<<#mainform#width>>> 1928",
    };
    auto image = emptyImage();
    HthParseResult r = parseHthLines(lines, true, image);
    EXPECT_EQ(r.state, 2);
    EXPECT_EQ(r.top, -8);
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.height, 1040);
    EXPECT_EQ(r.width, 1928);
    r = parseHthLines(lines, false, image);
    // The values are tested for being set, not for being non-zero, so even a stored 0 would fail
    // here.
    EXPECT_FALSE(r.state || r.top || r.left || r.height || r.width);

    EXPECT_EQ(parseHthLines({"<<<#mainform#state>>> 7"}, true, image).state, 0)
        << "above 3 is normal";
    // Text that is no number leaves the state unset, unlike a number above the range, which gives
    // 0.
    EXPECT_FALSE(parseHthLines({"<<<#mainform#state>>> x"}, true, image).state);
    EXPECT_EQ(parseHthLines({"<<<#mainform#width>>> 1234567"}, true, image).width, 12345)
        << "window numbers are read from their five columns";
}

// The start settings keep the splitters' positions in lines of their own,
// after the window's; they come back only with the window flag.
TEST(HthParser, SplitterLinesRoundTripInTheStartSettings) {
    HthHeader h = sampleHeader();
    h.window.splitters = {{"data", {659, 408}}, {"log", {600, 120}}};
    const std::vector<std::int32_t> image(4, 7);
    const std::string text = buildHthText(image, h);
    // One search string covers the order too: width, the splitters as listed, then at once the
    // first cell.
    EXPECT_NE(text.find("<<<#mainform#width>>> 1928\r\n<<<#mainform#splitter#data>>> 659 408\r\n"
                        "<<<#mainform#splitter#log>>> 600 120\r\n[00000]-7"),
              std::string::npos)
        << text;
    auto back = emptyImage();
    const std::vector<std::string_view> lines = splitLines(text);
    EXPECT_EQ(parseHthLines(lines, true, back).splitters, h.window.splitters);
    EXPECT_TRUE(parseHthLines(lines, false, back).splitters.empty());
}

TEST(HthParser, ASplitterLineOutOfFormIsPassedOver) {
    const char* const bad[] = {
        "<<<#mainform#splitter#data>>> 659",                // one size
        "<<<#mainform#splitter#data>>> 659 -1",             // negative
        "<<<#mainform#splitter#data>>> 659 x",              // no number
        "<<<#mainform#splitter#data>>> 1 2 3 4 5 6 7 8 9",  // too many
        "<<<#mainform#splitter#data>>> 100001 2",           // too large
        "<<<#mainform#splitter#Data>>> 1 2",                // not a lower-case name
        "<<<#mainform#splitter#>>> 1 2",                    // no name
        "<<<#mainform#splitter#data 1 2",                   // no end of the key
    };
    auto image = emptyImage();
    for (const char* line : bad) {
        const HthParseResult r = parseHthLines({line}, true, image);
        EXPECT_TRUE(r.splitters.empty()) << line;
        // The count is compared with a truth value, so it must be 1 or 0. A line with a closed key
        // counts as a header line even when its sizes are refused; the last one in the table has
        // no >>> and counts as none.
        EXPECT_EQ(r.headerLinesRead, std::string_view(line).find(">>>") != std::string_view::npos)
            << line;
    }
    EXPECT_EQ(parseHthLines({"<<<#mainform#splitter#check>>>  300   90 "}, true, image).splitters,
              (std::vector<SplitterSizes>{{"check", {300, 90}}}));
}

// The window takes the last line of a splitter that has its number of sizes:
// only that one is kept, where the first stood, and a file of many different
// lines does not make the list grow past its bound.
TEST(HthParser, RepeatedSplitterLinesKeepTheLastOneEach) {
    auto image = emptyImage();
    // Name and number of sizes together identify an entry. The fourth line has two sizes like the
    // first, so 8 9 replaces 1 2 in the first place, while 5 6 7 has three and stands as an entry
    // of its own behind log.
    const HthParseResult r = parseHthText(
        "<<<#mainform#splitter#data>>> 1 2\n<<<#mainform#splitter#log>>> 3 4\n"
        "<<<#mainform#splitter#data>>> 5 6 7\n<<<#mainform#splitter#data>>> 8 9\n",
        true, image);
    EXPECT_EQ(r.splitters,
              (std::vector<SplitterSizes>{{"data", {8, 9}}, {"log", {3, 4}}, {"data", {5, 6, 7}}}));

    std::string many;
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b)
            many += std::string("<<<#mainform#splitter#") + a + b + ">>> 1 2\r\n";
    const HthParseResult m = parseHthText(many, true, image);
    ASSERT_EQ(m.splitters.size(), kMaxSplitterLines);
    // All 676 names differ, so nothing is merged and only the bound stops the list. aa to az fill
    // 26 entries and ba to bf six more, so this name holds only while the bound is 32.
    EXPECT_EQ(m.splitters.back().name, "bf") << "the first ones in the file";
    // Lines beyond the bound are still counted as read.
    EXPECT_EQ(m.headerLinesRead, 26 * 26);
}

TEST(HthParser, HeaderOnlyFileLeavesTheImage) {
    auto image = emptyImage();
    image[100] = 5;
    const std::string text = buildHthText(emptyImage(), sampleHeader());
    auto lines = splitLines(text);
    // Cuts off the data lines, whose zeros would otherwise overwrite the 5 in cell 100.
    lines.resize(14);
    const auto before = image;
    parseHthLines(lines, true, image);
    EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace zr80
