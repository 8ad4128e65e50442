#pragma once

// The firmware files as the window and zr80ctl handle them without a device:
// Intel HEX converted into a .hhx file, a .hhx file read back, and its words
// written out as Intel HEX again. The types are those of firmware/.

#include <cstdint>
#include <string>
#include <string_view>

#include "firmware/hex_converter.h"
#include "firmware/hex_writer.h"
#include "firmware/hhx_file.h"

namespace zr80 {

// What converting a HEX text into a firmware file came to.
struct HexToHhx {
    firmware::HexConversion conversion;
    // Why the file was not written; empty once it was.
    std::string writeError;

    bool written() const { return writeError.empty(); }
    // The written file as the loader reads it: its range and checksum.
    firmware::HhxLoad reread() const;
};

// Converts `hexText` with `settings` and writes the firmware file `path` when
// it converts (the file is replaced whole or not at all). `seed` makes the
// filler digits differ from file to file.
HexToHhx convertHexToHhxFile(std::string_view hexText, const firmware::HhxFileSettings& settings,
                             std::uint64_t seed, const std::string& path);

// The firmware file `path` as "load file firmware" loads it.
firmware::HhxLoad readFirmwareFile(const std::string& path);

// The words a firmware file holds as Intel HEX, in the order the converter
// reads them.
std::string firmwareAsIntelHex(const firmware::FirmwareImage& image);

}  // namespace zr80
