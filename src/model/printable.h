#pragma once

#include <string>
#include <string_view>

namespace zr80 {

// Text from a file or a device made safe for one line of a terminal or a
// log: control characters (C0, DEL and the C1 range) and bytes that are no
// valid UTF-8 become \xNN, so an escape sequence cannot act and CR/LF cannot
// break the line. Valid UTF-8 text, umlauts included, stays as it is.
std::string printableText(std::string_view text);

}  // namespace zr80
