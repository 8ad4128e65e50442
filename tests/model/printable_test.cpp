/*
 * Runs printableText over readable text, control characters and damaged UTF-8 and compares the
 * result exactly, then checks that the message of a failed strToInt shows its input escaped the
 * same way.
 */
#include "model/printable.h"

#include <gtest/gtest.h>

#include "model/str_to_int.h"

namespace zr80 {
namespace {

TEST(PrintableText, ControlsAndBrokenUtf8AreEscapedTextStays) {
    struct Case {
        std::string in, out;
    };
    // The length 5 keeps the NUL inside the string, and the split literal stops \x9b from
    // swallowing the digits 31.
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
