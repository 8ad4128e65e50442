/*
 * Fixes the text form of flat JSON objects from both sides. One test compares the writer's output
 * character by character, one sends that output back through the parser, and two give the parser
 * handwritten text, good and bad. The parser reports failure by an empty result and puts its
 * reason in the caller's error string, which the checks print or search.
 */
#include "base/flat_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace zr80::json {
namespace {

TEST(FlatJson, WritesOneKeyPerLine) {
    const Object o{{"kind", std::int64_t{11}}, {"mode", std::string("bootloader")}};
    EXPECT_EQ(writeFlatObject(o), "{\n  \"kind\": 11,\n  \"mode\": \"bootloader\"\n}\n");
    EXPECT_EQ(writeFlatObject({}), "{\n}\n");
}

TEST(FlatJson, ReadsBackWhatItWritesEscapesIncluded) {
    // The values sit where a round trip breaks most easily. The smallest int64 has a magnitude one
    // above the largest, so reading its digits as a positive int64 and then negating would
    // overflow. The space after \x01 ends that escape; without it the 'e' of "end" would count as
    // a further hex digit.
    const Object o{
        {"plain", std::string("0.30")},
        {"quote \" and \\ back", std::string("tab\tnew\nline\rctl\x01 end")},
        {"umlaut", std::string("Gerät")},
        {"zero", std::int64_t{0}},
        {"negative", std::int64_t{-5}},
        {"largest", std::numeric_limits<std::int64_t>::max()},
        {"smallest", std::numeric_limits<std::int64_t>::min()},
    };
    std::string error;
    const auto back = parseFlatObject(writeFlatObject(o), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, o);
}

TEST(FlatJson, AcceptsOtherSpacingAndUnicodeEscapes) {
    std::string error;
    const auto o =
        parseFlatObject(" \r\n{\"a\":1 ,\t\"b\" : \"\\u00e4\\/\\ud83d\\ude00\\b\\f\"}\r\n", error);
    ASSERT_TRUE(o) << error;
    // The surrogate pair d83d de00 joins to 0x10000 + (0x3d << 10) + 0x200 = 0x1F600, whose UTF-8
    // form is F0 9F 98 80. The extra parentheses keep the commas inside the braces from splitting
    // the macro's arguments.
    EXPECT_EQ(*o, (Object{{"a", std::int64_t{1}}, {"b", std::string("ä/\xF0\x9F\x98\x80\b\f")}}));
}

TEST(FlatJson, RefusesWhatIsNotAFlatObjectAndNamesTheLine) {
    struct Case {
        const char* text;
        // Only a part of the message: a case that begins with "line N:" also checks the line
        // count, the others leave it open.
        const char* error;
    };
    const Case cases[] = {
        {"", "line 1: expected '{'"},
        {"[1]", "line 1: expected '{'"},
        {"{\"a\" 1}", "line 1: expected ':'"},
        {"{\n\"a\": 1,\n}", "line 3: expected a key in double quotes"},
        {"{a: 1}", "expected a key in double quotes"},
        {"{\"a\": 1", "expected ',' or '}'"},
        {"{\"a\": 1 \"b\": 2}", "expected ',' or '}'"},
        {"{\n\n\"a\": 1.5}", "line 3: only whole numbers are supported"},
        {"{\"a\": 1e3}", "only whole numbers are supported"},
        {"{\"a\": 01}", "leading zeros"},
        {"{\"a\": -}", "expected digits after '-'"},
        {"{\"a\": 99999999999999999999}", "number out of range"},
        {"{\"a\": [1]}", "nested objects and lists are not supported"},
        {"{\"a\": {}}", "nested objects and lists are not supported"},
        {"{\"a\": true}", "expected a string or a whole number"},
        {"{\"a\": 1, \"a\": 2}", "key 'a' given twice"},
        {"{\"a\": \"x}", "unterminated string"},
        {"{\"a\": \"x\\", "bad escape"},
        {"{\"a\": \"\\q\"}", "bad escape"},
        {"{\"a\": \"\\u12\"}", "bad \\u escape"},
        {"{\"a\": \"\\ud800\"}", "unpaired surrogate"},
        {"{\"a\": \"\\udc00\"}", "unpaired surrogate"},
        {"{\"a\": \"two\nlines\"}", "control character inside a string"},
        {"{} x", "text after the closing '}'"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the search
        // below.
        std::string error;
        EXPECT_FALSE(parseFlatObject(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

}  // namespace
}  // namespace zr80::json
