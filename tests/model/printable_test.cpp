#include "model/printable.h"

#include <gtest/gtest.h>

#include "model/str_to_int.h"

namespace zr80 {
namespace {

TEST(PrintableText, ControlsAndBrokenUtf8AreEscapedTextStays) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"Kühlhaus Süd 3", "Kühlhaus Süd 3"},
             {"a\x1b[2Jb", "a\\x1B[2Jb"},
             {"zwei\r\nZeilen\t", "zwei\\x0D\\x0AZeilen\\x09"},
             {std::string("nul\0!", 5), "nul\\x00!"},
             {"\x7f", "\\x7F"},
             {"\xc2\x9b"
              "31m",
              "\\xC2\\x9B31m"},  // C1 CSI, valid UTF-8 but acts on terminals
             {"\xff\xfe", "\\xFF\\xFE"},
             {"\xc3", "\\xC3"},                     // cut in the middle of a character
             {"\xe2\x82\xac 5", "\xe2\x82\xac 5"},  // euro sign
             {"\xed\xa0\x80", "\\xED\\xA0\\x80"},   // surrogate
             {"\xc0\xaf", "\\xC0\\xAF"},            // overlong
             // Bidirectional controls, each byte of them like a control byte.
             {"Anlage \xe2\x80\xaegph.1", "Anlage \\xE2\\x80\\xAEgph.1"},       // U+202E
             {"\xe2\x80\xaa", "\\xE2\\x80\\xAA"},                               // U+202A
             {"\xe2\x81\xa6x\xe2\x81\xa9", "\\xE2\\x81\\xA6x\\xE2\\x81\\xA9"},  // U+2066, U+2069
             {"\xe2\x80\x8e\xe2\x80\x8f", "\\xE2\\x80\\x8E\\xE2\\x80\\x8F"},    // U+200E, U+200F
             {"\xd8\x9c", "\\xD8\\x9C"},                                        // U+061C
             // Their neighbours are text: joiner, separators, Arabic semicolon.
             {"\xe2\x80\x8d\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xaa\xd8\x9b",
              "\xe2\x80\x8d\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xaa\xd8\x9b"},
         }) {
        EXPECT_EQ(printableText(c.in), c.out);
    }
}

TEST(PrintableText, ConversionErrorsShowTheTextOnOneLine) {
    try {
        strToInt("12\n\x1b[2J");
        // Without this line a strToInt that returns normally would pass.
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "\"12\\x0A\\x1B[2J\" is an invalid integer");
    }
}

}  // namespace
}  // namespace zr80
