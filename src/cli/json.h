#pragma once

#include <string>
#include <string_view>

namespace zr80::cli {

// A JSON string literal for a byte string; bytes that are not valid UTF-8
// become U+FFFD so that the output is always valid JSON.
std::string jsonString(std::string_view bytes);

}  // namespace zr80::cli
