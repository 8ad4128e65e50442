/*
 * Converts decimal text to 32-bit integers in a reporting and a throwing form, the second built on
 * the first, and trims blanks from both ends of a text.
 */
#include "model/str_to_int.h"

#include <charconv>

#include "model/printable.h"

namespace zr80 {

bool tryStrToInt(std::string_view text, std::int32_t& out) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::string_view rest = text.substr(i);
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return false;
    std::int32_t v = 0;
    const char* end = rest.data() + rest.size();
    auto [ptr, ec] = std::from_chars(rest.data(), end, v);
    // from_chars accepts a minus sign itself; a leading '+' followed by '-' is not a number.
    if (ec != std::errc() || ptr != end) return false;
    if (text.size() > i && text[i] == '+' && rest.front() == '-') return false;
    // Written on success alone; after a failure the caller's variable keeps its old value.
    out = v;
    return true;
}

std::int32_t strToInt(std::string_view text) {
    std::int32_t v = 0;
    if (!tryStrToInt(text, v))
        throw EConvertError("\"" + printableText(text) + "\" is an invalid integer");
    return v;
}

std::string trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    // Without the unsigned cast, UTF-8 bytes from 0x80 up could compare as negative and be cut off
    // as blanks.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

}  // namespace zr80
