#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zr80 {

// Raised where a text that should hold a whole number does not.
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Decimal text to a 32-bit integer: leading blanks and a sign are accepted,
// anything else (trailing characters, empty text, overflow) raises
// EConvertError naming the text.
std::int32_t strToInt(std::string_view text);

// Like strToInt, but reports failure instead of raising.
bool tryStrToInt(std::string_view text, std::int32_t& out);

// Leading and trailing blanks (spaces and control characters) removed.
std::string trim(std::string_view text);

}  // namespace zr80
