#pragma once

// A JSON object of one level whose values are strings or whole numbers: all
// the emulated device's settings and the commissioning record need, read and
// written by hand.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zr80::json {

using Value = std::variant<std::int64_t, std::string>;
using Object = std::vector<std::pair<std::string, Value>>;  // in file order

// One key per line, a line break at the end.
std::string writeFlatObject(const Object& object);

// Nothing, and `error` naming the line ("line 3: expected ':'"), when the
// text is not one flat object of strings and whole numbers with distinct keys.
std::optional<Object> parseFlatObject(std::string_view text, std::string& error);

}  // namespace zr80::json
