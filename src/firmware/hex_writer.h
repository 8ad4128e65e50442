#pragma once

// The firmware image written back as Intel HEX, so that a firmware file can
// be compared with the compiler's output by any HEX tool.

#include <string>

#include "firmware/hhx_file.h"

namespace zr80::firmware {

// The words imageBottom to imageTop of `image` (those the file holds) as an
// Intel HEX file, in the byte order the converter reads: word n is byte 2n
// (its low byte) and byte 2n+1 (its high byte). Data records hold 16 bytes
// and begin on 16-byte boundaries, so a record never crosses 64 KiB; a type
// 04 record comes before the first data record and wherever the upper 16 bits
// of the byte address change. Upper-case digits, CR LF after every line, the
// end-of-file record last. An image without data gives the end-of-file
// record alone. Parsing the result gives the same words over the range.
std::string intelHexOfImage(const FirmwareImage& image);

}  // namespace zr80::firmware
