/*
 * Checks how encodeNode and decodeNode move one node between a TNodeValue and an image of integer
 * cells. For numbers and texts the parity of the address decides the packing: an even cell takes
 * two bytes, low byte first, an odd cell one. Tests that write start from an image filled with a
 * marker value, so that a stray write next to the node shows, and then decode from the same image.
 * The tables of numbers and texts overwrite the node in between, so that the result can come only
 * from the cells.
 */
#include "model/cell_codec.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/str_to_int.h"

namespace zr80 {
namespace {

constexpr std::int32_t kUntouched = -7;  // marks cells an encoding must leave alone

// A small image whose cells all start as kUntouched.
struct Image {
    std::vector<std::int32_t> cells = std::vector<std::int32_t>(64, kUntouched);
    // The cells from `from` on, as many as `expected` has.
    std::vector<std::int32_t> at(std::size_t from, std::size_t n) const {
        return {cells.begin() + static_cast<std::ptrdiff_t>(from),
                cells.begin() + static_cast<std::ptrdiff_t>(from + n)};
    }
};

TNodeValue node(TNodeKind kind, std::int32_t addr, std::int32_t len) {
    // Fields not set here keep TNodeValue's defaults. Tests that set no factor rely on its default
    // leaving the number unscaled.
    TNodeValue nv;
    nv.kind = kind;
    nv.addr = addr;
    nv.len = len;
    return nv;
}

// --- numbers: tWert, tZahl, tEingang, tAusgang -----------------------------

struct NumberCase {
    const char* name;
    std::int32_t addr;
    std::int32_t len;
    std::int32_t value;
    // Applied only on reading: 400 with factor 10 is stored as 400 and comes back as 4000.
    std::int32_t factor;
    std::vector<std::int32_t> cells;  // from addr on; the cell after them stays untouched
    std::int32_t readBack;
};

class NumberEncoding : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberEncoding, WritesBytesByAddressParityAndReadsThemBackScaled) {
    const NumberCase& c = GetParam();
    for (TNodeKind kind : {tWert, tZahl, tEingang, tAusgang}) {
        Image img;
        TNodeValue nv = node(kind, c.addr, c.len);
        nv.value = c.value;
        nv.factor = c.factor;
        encodeNode(img.cells, nv);
        EXPECT_EQ(img.at(static_cast<std::size_t>(c.addr), c.cells.size() + 1),
                  [&] {
                      auto v = c.cells;
                      v.push_back(kUntouched);
                      return v;
                  }())
            << "kind " << kind;
        EXPECT_EQ(img.cells[static_cast<std::size_t>(c.addr) - 1], kUntouched);
        nv.value = 0;
        decodeNode(img.cells, nv);
        EXPECT_EQ(nv.value, c.readBack) << "kind " << kind;
    }
}

// Traced for 0x123456 with length 2 at address 11: the odd cell takes 0x56, which leaves one byte,
// and the even cell 12 takes two all the same, 0x1234, so the third byte is kept. At address 10
// the even cell takes both bytes, 0x3456, and the third is lost. Nothing restores a sign on
// reading, so -1 comes back as 65535.
INSTANTIATE_TEST_SUITE_P(
    CellEncoding, NumberEncoding,
    testing::Values(
        // An even address reached with one byte left still takes two.
        NumberCase{"even_len1", 10, 1, 0x1234, 1, {0x1234}, 0x1234},
        NumberCase{"even_len2", 10, 2, 0x123456, 1, {0x3456}, 0x3456},
        NumberCase{"even_len3", 10, 3, 0x123456, 1, {0x3456, 0x12}, 0x123456},
        NumberCase{"odd_len1", 11, 1, 0x1234, 1, {0x34}, 0x34},
        // Two bytes at an odd address: low byte in the odd cell, high byte in the next.
        NumberCase{"odd_len2", 11, 2, 0x3456, 1, {0x56, 0x34}, 0x3456},
        NumberCase{"odd_len2_third_byte_rides_along", 11, 2, 0x123456, 1, {0x56, 0x1234}, 0x123456},
        NumberCase{"odd_len3", 11, 3, 0x123456, 1, {0x56, 0x1234}, 0x123456},
        NumberCase{"meldeintervall_factor_10", 12, 2, 400, 10, {400}, 4000},
        NumberCase{"timeout_factor_100", 12, 2, 200, 100, {200}, 20000},
        NumberCase{"hold_time_3_bytes_factor_10", 12, 3, 65000, 10, {65000, 0}, 650000},
        NumberCase{"negative_is_its_bytes", 12, 2, -1, 1, {0xFFFF}, 0xFFFF}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CellEncoding, NumberLengthOutsideOneToThreeIsNeitherWrittenNorRead) {
    for (std::int32_t len : {0, 4, -1}) {
        Image img;
        TNodeValue nv = node(tZahl, 10, len);
        nv.value = 0x01020304;
        encodeNode(img.cells, nv);
        EXPECT_EQ(img.at(8, 6), std::vector<std::int32_t>(6, kUntouched)) << "len " << len;
        img.cells[10] = 5;
        decodeNode(img.cells, nv);
        EXPECT_EQ(nv.value, 0x01020304) << "len " << len;
    }
}

TEST(CellEncoding, ReadingUsesWholeCellTimesWeights) {
    // A cell loaded from a file may hold more than its 8 or 16 bits.
    Image img;
    img.cells[11] = 0x1FF;
    img.cells[12] = 2;
    TNodeValue nv = node(tWert, 11, 2);
    decodeNode(img.cells, nv);
    // 511 + 512 = 1023. Cutting the odd cell to its low byte first would give 255 + 512 = 767.
    EXPECT_EQ(nv.value, 0x1FF + 2 * 256);
}

// --- texts ------------------------------------------------------------------

std::int32_t chars(char lo, char hi = 0) {
    // Plain char may be signed, so '\xC3' would otherwise widen to a negative number and set the
    // higher bits as well. chars('a', 'b') is 0x61 + 0x62 * 256 = 0x6261.
    return static_cast<unsigned char>(lo) | (static_cast<unsigned char>(hi) << 8);
}

struct TextCase {
    const char* name;
    TNodeKind kind;
    std::int32_t addr;
    std::int32_t len;
    std::string text;
    std::vector<std::int32_t> cells;
    std::string readBack;
};

class TextEncoding : public testing::TestWithParam<TextCase> {};

TEST_P(TextEncoding, WritesCharactersByAddressParity) {
    const TextCase& c = GetParam();
    Image img;
    TNodeValue nv = node(c.kind, c.addr, c.len);
    nv.text = c.text;
    encodeNode(img.cells, nv);
    auto expected = c.cells;
    expected.push_back(kUntouched);
    EXPECT_EQ(img.at(static_cast<std::size_t>(c.addr), expected.size()), expected);
    nv.text = "?";
    decodeNode(img.cells, nv);
    EXPECT_EQ(nv.text, c.readBack);
}

// An even and an odd address together carry three characters, so the nine digits from 36 on take
// six cells: 86, 9, 50, 0, 00, 0. tText is filled up with spaces on the left; tComboT is not, and
// a 0 byte follows it where room is left. The length counts UTF-8 bytes: after x and y only one of
// the two bytes of ä would fit in 3, so neither is written. The literals have to be compiled as
// UTF-8 for this to hold.
INSTANTIATE_TEST_SUITE_P(
    CellEncoding, TextEncoding,
    testing::Values(
        TextCase{"text_even_len3", tText, 10, 3, "abc", {chars('a', 'b'), chars('c')}, "abc"},
        TextCase{"text_odd_len3", tText, 11, 3, "abc", {chars('a'), chars('b', 'c')}, "abc"},
        TextCase{"text_even_len1_second_byte_zero", tText, 10, 1, "x", {chars('x', 0)}, "x"},
        TextCase{"text_odd_len2_last_even_cell_high_zero",
                 tText,
                 11,
                 2,
                 "xy",
                 {chars('x'), chars('y', 0)},
                 "xy"},
        TextCase{"text_padded_left",
                 tText,
                 10,
                 5,
                 "ab",
                 {chars(' ', ' '), chars(' '), chars('a', 'b')},
                 "   ab"},
        TextCase{"text_cut_to_len", tText, 10, 3, "ABCDEFG", {chars('A', 'B'), chars('C')}, "ABC"},
        // A character is never cut in half: the partial byte becomes 0.
        TextCase{"text_utf8_not_cut", tText, 10, 3, "xyä", {chars('x', 'y'), chars(0)}, "xy"},
        TextCase{"text_utf8_whole", tText, 10, 3, "xä", {chars('x', '\xC3'), chars('\xA4')}, "xä"},
        TextCase{
            "zahltext_9_digits",
            tZahlText,
            36,
            9,
            "869500000",
            {chars('8', '6'), chars('9'), chars('5', '0'), chars('0'), chars('0', '0'), chars('0')},
            "869500000"},
        // A 4-character choice at an even address takes three addresses, the third's high byte 0.
        TextCase{"combo_sf_even_len4",
                 tComboT,
                 54,
                 4,
                 "sf9 ",
                 {chars('s', 'f'), chars('9'), chars(' ', 0)},
                 "sf9 "},
        TextCase{"combo_not_padded", tComboT, 48, 3, "25", {chars('2', '5'), chars(0)}, "25"},
        TextCase{"combo_power_one_cell", tComboT, 52, 2, "0 ", {chars('0', ' ')}, "0 "},
        TextCase{"combo_cut_to_len", tComboT, 11, 2, "abcdef", {chars('a'), chars('b', 0)}, "ab"}),
    [](const auto& p) { return std::string(p.param.name); });

// At three characters per pair of addresses, 21 characters take seven pairs, addresses 10 to 23.
// The text has 10 characters and follows 11 spaces of padding, so its last three, t, e and m, lie
// in cells 22 and 23.
TEST(CellEncoding, TwentyOneCharacterTextUsesFourteenAddresses) {
    Image img;
    TNodeValue nv = node(tText, 10, 21);
    nv.text = "new system";
    encodeNode(img.cells, nv);
    EXPECT_EQ(img.cells[22], chars('t', 'e'));
    EXPECT_EQ(img.cells[23], chars('m'));
    EXPECT_EQ(img.cells[24], kUntouched);
    decodeNode(img.cells, nv);
    EXPECT_EQ(nv.text, std::string(11, ' ') + "new system");
}

TEST(CellEncoding, TextReadingStopsAtZeroAndTextReadsOneBeyondLenWhereComboDoesNot) {
    Image img;
    img.cells[11] = chars('A');
    img.cells[12] = chars('B', 'C');  // the C lies beyond len 2
    TNodeValue text = node(tText, 11, 2);
    decodeNode(img.cells, text);
    // After A one character is still due. tText takes the even cell whole and so gets B and C;
    // tComboT below stops at exactly 2.
    EXPECT_EQ(text.text, "ABC");
    TNodeValue combo = node(tComboT, 11, 2);
    decodeNode(img.cells, combo);
    EXPECT_EQ(combo.text, "AB");

    img.cells[10] = chars('x', 0);
    img.cells[11] = chars('y');
    // Length 3 would reach the y in cell 11; the 0 in the high byte of cell 10 ends the text
    // before it.
    TNodeValue stop = node(tText, 10, 3);
    decodeNode(img.cells, stop);
    EXPECT_EQ(stop.text, "x");
}

TEST(CellEncoding, TextLengthOutsideRangeIsNeitherWrittenNorRead) {
    for (TNodeKind kind : {tText, tComboT, tZahlText}) {
        for (std::int32_t len : {0, 22}) {
            Image img;
            TNodeValue nv = node(kind, 10, len);
            // Digits, so that tZahlText has no reason but the length to leave the text alone.
            nv.text = "123";
            encodeNode(img.cells, nv);
            EXPECT_EQ(img.at(10, 12), std::vector<std::int32_t>(12, kUntouched))
                << kind << " len " << len;
            decodeNode(img.cells, nv);
            EXPECT_EQ(nv.text, "123");
        }
    }
}

TEST(CellEncoding, ZahlTextReadsNumberUsesDefaultWhenEmptyAndRaisesOnGarbage) {
    Image img;
    TNodeValue nv = node(tZahlText, 36, 9);
    nv.defText = "433920000";
    img.cells[36] = 0;  // empty text: the default stands in
    decodeNode(img.cells, nv);
    EXPECT_EQ(nv.text, "433920000");
    // The default is converted too, so text and value agree.
    EXPECT_EQ(nv.value, 433920000);

    img.cells[36] = chars('8', 'X');
    img.cells[37] = 0;
    nv.text = "keep";
    nv.value = 17;
    // The conversion has to fail before the node is changed: text and value keep what they held.
    EXPECT_THROW(decodeNode(img.cells, nv), EConvertError);
    EXPECT_EQ(nv.text, "keep");
    EXPECT_EQ(nv.value, 17);

    // Written up to 21 characters, read only up to 13.
    TNodeValue longer = node(tZahlText, 36, 14);
    longer.text = "12345678901234";
    encodeNode(img.cells, longer);
    EXPECT_EQ(img.cells[36], chars('1', '2'));
    longer.text = "unchanged";
    decodeNode(img.cells, longer);
    EXPECT_EQ(longer.text, "unchanged");
}

// --- whole cells and dates ----------------------------------------------------

TEST(CellEncoding, ComboIndexAndVersionTakeTheWholeCell) {
    struct Case {
        TNodeKind kind;
        std::int32_t value;
        const char* text;  // nullptr: the kind has no text
    };
    // A version holds the part before the dot in the upper 16 bits and the part after it in the
    // lower: 2 * 65536 + 5 is shown as 02.05. Two digits are a minimum, so 345 stays whole, and 0
    // has a text of its own.
    for (const Case& c :
         {Case{tComboI, 3, nullptr}, Case{tComboI, -123456789, nullptr}, Case{tVersion, 0, "__.__"},
          Case{tVersion, 24, "00.24"}, Case{tVersion, 2 * 65536 + 5, "02.05"},
          Case{tVersion, 12 * 65536 + 345, "12.345"}}) {
        Image img;
        // Length 0, which numbers and texts refuse, does not matter to these kinds.
        TNodeValue nv = node(c.kind, 24, 0);
        nv.value = c.value;
        encodeNode(img.cells, nv);
        EXPECT_EQ(img.cells[24], c.value);
        EXPECT_EQ(img.cells[25], kUntouched);
        nv.value = 0;
        nv.text = "-";
        decodeNode(img.cells, nv);
        EXPECT_EQ(nv.value, c.value);
        EXPECT_EQ(nv.text, c.text ? c.text : "-");
    }
}

TEST(CellEncoding, DateIsDayMonthWordAndYearCell) {
    Image img;
    TNodeValue nv = node(tDatum, 20, 0);
    // Day in the low byte, month in the next, years since 2000 above them. The first cell gets 5 +
    // 3 * 256 = 773, the second 24.
    nv.value = 5 + 3 * 256 + 24 * 65536;
    encodeNode(img.cells, nv);
    EXPECT_EQ(img.cells[20], 773);
    EXPECT_EQ(img.cells[21], 24);
    decodeNode(img.cells, nv);
    EXPECT_EQ(nv.text, "05.03.2024");

    nv.value = 0;
    encodeNode(img.cells, nv);
    decodeNode(img.cells, nv);
    EXPECT_EQ(nv.text, "00.00.2000");
}

TEST(CellEncoding, KindsWithoutStorageWriteAndReadNothing) {
    for (TNodeKind kind :
         {tGruppe, tModul, tKombination, tRepeater, tSonderfunktion, tRxD, tRxDzusatz}) {
        Image img;
        TNodeValue nv = node(kind, 10, 2);
        nv.value = 99;
        nv.text = "t";
        encodeNode(img.cells, nv);
        EXPECT_EQ(img.at(9, 4), std::vector<std::int32_t>(4, kUntouched)) << kind;
        // Gives decoding something other than the marker to read, so that an unchanged value and
        // text show the cell was ignored.
        img.cells[10] = 1;
        decodeNode(img.cells, nv);
        EXPECT_EQ(nv.value, 99);
        EXPECT_EQ(nv.text, "t");
    }
}

TEST(CellEncoding, CellsBeyondTheImageAreSkipped) {
    Image img;
    // Length 21 from 62 on would need addresses up to 75, but the image ends at 63. The text gets
    // 15 spaces of padding in front, so the two cells that exist hold three spaces, of which the
    // first two are checked.
    TNodeValue nv = node(tText, 62, 21);
    nv.text = "abcdef";
    encodeNode(img.cells, nv);  // must not write past the end
    EXPECT_EQ(img.cells[61], kUntouched);
    decodeNode(img.cells, nv);
    EXPECT_EQ(nv.text.substr(0, 2), "  ");
}

}  // namespace
}  // namespace zr80
