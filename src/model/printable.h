#pragma once

#include <string>
#include <string_view>

namespace zr80 {

// Text from a file or a device made safe for one line of a terminal or a
// log: control characters (C0, DEL and the C1 range), the bidirectional
// controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and bytes
// that are no valid UTF-8 become \xNN, byte by byte, so an escape sequence
// cannot act, CR/LF cannot break the line and a right-to-left override cannot
// turn the text around. Other valid UTF-8 text, umlauts included, stays as it
// is.
std::string printableText(std::string_view text);

}  // namespace zr80
