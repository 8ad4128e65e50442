#pragma once

// Intel HEX files as a device toolchain writes them, read into the words of
// the firmware image.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr80::firmware {

// Data bytes of the HEX file that the firmware file will not carry.
struct DroppedBytes {
    std::uint64_t from = 0;  // byte addresses, both included
    std::uint64_t to = 0;
    std::size_t bytes = 0;
    std::string why;  // "beyond the firmware image", "below word 0x400 (boot loader)"
    bool operator==(const DroppedBytes&) const = default;
};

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
    // Why the parse failed, with its line: "line 17: length field 16, record
    // has 12 bytes"; empty when it did not.
    std::string error;
    // Ranges of data bytes the firmware file will not carry, in file order;
    // each also stands in the log. Only the first kMaxDroppedRanges are
    // listed; the ranges and bytes after them are counted.
    std::vector<DroppedBytes> dropped;
    std::size_t droppedRangesNotListed = 0;
    std::size_t droppedBytesNotListed = 0;
};

// What a file of any size may put into a parse's lists: real firmware files
// have a few dropped ranges and some ten thousand records. Beyond these the
// log says "(und N weitere Datensätze)" in place of the further records'
// lines (their base addresses included), and the dropped ranges are counted.
inline constexpr std::size_t kMaxLoggedRecords = 65536;
inline constexpr std::size_t kMaxDroppedRanges = 1000;

// One dropped range as the log and zr80ctl show it:
// "dropped 16 bytes at byte addresses 0x30000-0x3000F: beyond the firmware image".
std::string describeDropped(const DroppedBytes& d);
// The ranges beyond the listed ones, as the log and zr80ctl show them:
// "dropped 5000 more bytes in 2500 more ranges, not listed one by one".
std::string describeUnlistedDrops(const HexParse& parse);

// Reads the records of a HEX file. Records of types 00 (data), 01 (end of
// file), 02 (extended segment address) and 04 (extended linear address) are
// applied; 03 and 05 (start addresses) are only logged. Every record is
// checked whole: start code, an even number of hex digits that matches its
// length field, its checksum, nothing after the checksum, a known type of
// the right length. The first record that fails ends the parse, and so does
// a blank line before, or anything but blank lines after, the end-of-file
// record; a file without one, data records that overlap earlier data, and a
// file whose data leave nothing for the firmware file (none from word 0x400
// on) fail too. The error names the line.
HexParse parseHexLines(const std::vector<std::string_view>& lines);
// The same over a file's whole text, a line at a time.
HexParse parseIntelHex(std::string_view text);

// Log lines with fixed texts.
inline constexpr const char* kHexChecksumErrorLine =
    "!!!!!!!!!!!!!! FEHLER Checksumme !!!!!!!!!!!!!!!";
// Followed by the new base as "0x%08X".
inline constexpr const char* kHexBaseAddressLine = "new baseaddress: ";
inline constexpr const char* kHexEndLine = " -- ende --- ";
inline constexpr const char* kHexParseFailedLine = "FEHLER load and parse Datei HEX";

}  // namespace zr80::firmware
