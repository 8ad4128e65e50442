/*
 * Turns Intel HEX text into HHX lines and handles the type names and dates that go with them.
 * Dates travel as text in the form DD.MM.YYYY, and both the default settings and the parser hold
 * them to the range from kHhxFirstDate to kHhxLastDate. The default moves a date outside it to the
 * nearer limit, the parser refuses it.
 */
#include "firmware/hex_converter.h"

#include "model/str_to_int.h"

namespace zr80::firmware {
namespace {

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int month, int year) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, since it indexes the table.
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

int dayNumber(const CivilDate& d) {
    // A key for comparing only, not a count of days: 5 February 2024 gives 20240205.
    return (d.year * 100 + d.month) * 100 + d.day;
}

// Exactly `n` decimal digits.
std::optional<int> digits(std::string_view s, std::size_t n) {
    if (s.size() != n) return std::nullopt;
    int v = 0;
    for (char c : s) {
        // Signs and blanks are refused as well, so "+5" is no two-digit number.
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

void appendTwoDigits(std::string& out, int v) {
    out.push_back(static_cast<char>('0' + v / 10 % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

std::optional<std::size_t> hhxTypeIndex(std::string_view name) {
    const std::string wanted = trim(name);
    // Both sides are trimmed, so padding in the table or in name does not matter; the first match
    // wins.
    for (std::size_t k = 0; k < kHhxTypeNames.size(); ++k)
        if (trim(kHhxTypeNames[k]) == wanted) return k;
    return std::nullopt;
}

std::string formatHhxDate(const CivilDate& date) {
    std::string s;
    appendTwoDigits(s, date.day);
    s.push_back('.');
    appendTwoDigits(s, date.month);
    s.push_back('.');
    s += std::to_string(date.year);
    return s;
}

std::optional<CivilDate> parseHhxDate(std::string_view text) {
    if (text.size() != 10 || text[2] != '.' || text[5] != '.') return std::nullopt;
    const auto day = digits(text.substr(0, 2), 2);
    const auto month = digits(text.substr(3, 2), 2);
    const auto year = digits(text.substr(6, 4), 4);
    // The order matters: the month is checked before daysInMonth uses it. 29.02.2023 fails here,
    // 29.02.2024 passes.
    if (!day || !month || !year || *month < 1 || *month > 12 || *day < 1 ||
        *day > daysInMonth(*month, *year))
        return std::nullopt;
    const CivilDate d{*day, *month, *year};
    if (dayNumber(d) < dayNumber(kHhxFirstDate) || dayNumber(d) > dayNumber(kHhxLastDate))
        return std::nullopt;
    return d;
}

HhxFileSettings defaultHhxSettings(const CivilDate& today) {
    HhxFileSettings s;
    // The picker holds today's date within its range.
    CivilDate d = today;
    if (dayNumber(d) < dayNumber(kHhxFirstDate)) d = kHhxFirstDate;
    if (dayNumber(d) > dayNumber(kHhxLastDate)) d = kHhxLastDate;
    s.date = formatHhxDate(d);
    return s;
}

HexConversion convertHexToHhx(std::string_view hexText, const HhxFileSettings& settings,
                              std::uint64_t seed) {
    HexConversion c;
    c.parse = parseIntelHex(hexText);
    // After a failed parse lines stays empty, and c.parse tells the caller about the failure.
    if (c.parse.ok) c.lines = buildHhxLines(c.parse.words, c.parse.endAddress, settings, seed);
    return c;
}

}  // namespace zr80::firmware
