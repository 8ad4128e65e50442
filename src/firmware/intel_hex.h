#pragma once

// Intel HEX files as a device toolchain writes them, read into the words of
// the firmware image.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr80::firmware {

struct HexParse {
    bool ok = false;
    // The parse log, line by line, as the converter window shows it.
    std::vector<std::string> log;
    // One word per image address: byte 2n + 256 * byte 2n+1 of the HEX data;
    // 0xFFFF where no record set a byte. Filled only when ok.
    std::vector<std::uint16_t> words;
    std::int32_t lastDataWord = -1;     // -1 when no data byte was stored
    std::int32_t endAddress = -1;       // the last word of lastDataWord's 0x400-word block
    std::size_t bytesOutsideImage = 0;  // data bytes beyond the image, not stored
    std::size_t errorLine = 0;          // 1-based line that stopped the parse, 0 if none
};

// Reads the records of a HEX file. Records of types 00 (data), 01 (end of
// file), 02 (extended segment address) and 04 (extended linear address) are
// applied; 03 and 05 (start addresses) are only logged. The parse stops at a
// line that is no record or whose checksum is wrong, and fails unless an end
// of file record came before; data records that overlap earlier data fail it.
HexParse parseHexLines(const std::vector<std::string_view>& lines);
HexParse parseIntelHex(std::string_view text);

// Log lines with fixed texts.
inline constexpr const char* kHexChecksumErrorLine =
    "!!!!!!!!!!!!!! FEHLER Checksumme !!!!!!!!!!!!!!!";
inline constexpr const char* kHexBaseAddressLine = "new baseaddress: \"+adressebase";
inline constexpr const char* kHexEndLine = " -- ende --- ";
inline constexpr const char* kHexParseFailedLine = "FEHLER load and parse Datei HEX";

}  // namespace zr80::firmware
