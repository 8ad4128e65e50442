/*
 * Pins down which texts strToInt turns into a 32-bit number and which it refuses, with tryStrToInt
 * refusing the same ones by returning false, and what trim cuts off.
 */
#include "model/str_to_int.h"

#include <gtest/gtest.h>

namespace zr80 {
namespace {

TEST(StrToInt, AcceptsDecimalWithLeadingBlanksAndSign) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    for (const Case& c :
         {Case{"0", 0}, Case{"869500000", 869500000}, Case{"  42", 42}, Case{"-17", -17},
          Case{"+5", 5}, Case{"2147483647", 2147483647}, Case{"-2147483648", INT32_MIN}}) {
        EXPECT_EQ(strToInt(c.text), c.value) << c.text;
    }
}

TEST(StrToInt, RejectsEverythingElseNamingTheText) {
    // Blanks pass only in front; 2147483648 is one above INT32_MAX.
    for (const char* text :
         {"", " ", "12 ", "1a", "abc", "2147483648", "+-1", "--1", "0x10", "1.5"}) {
        std::int32_t v = 0;
        EXPECT_FALSE(tryStrToInt(text, v)) << text;
        try {
            strToInt(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const EConvertError& e) {
            // The quotes belong to the search: a bare empty text would be found in any message.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + text + "\""),
                      std::string::npos);
        }
    }
}

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("ä "), "ä");
}

}  // namespace
}  // namespace zr80
