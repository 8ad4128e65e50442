/*
 * Passes firmware file work on to the firmware library and gathers a conversion and its write into
 * one result.
 */
#include "session/firmware_files.h"

namespace zr80 {

// Parses the lines kept in memory; the disk is not read again.
firmware::HhxLoad HexToHhx::reread() const {
    return firmware::loadHhx(firmware::hhxText(conversion.lines));
}

HexToHhx convertHexToHhxFile(std::string_view hexText, const firmware::HhxFileSettings& settings,
                             std::uint64_t seed, const std::string& path) {
    HexToHhx out;
    out.conversion = firmware::convertHexToHhx(hexText, settings, seed);
    // A failed conversion does not reach the writer, so a file already at `path` stays as it was.
    out.writeError = out.conversion.ok() ? firmware::writeHhxFile(path, out.conversion.lines)
                                         : std::string("FEHLER load and parse Datei HEX");
    return out;
}

firmware::HhxLoad readFirmwareFile(const std::string& path) {
    return firmware::loadHhxFile(path);
}

std::string firmwareAsIntelHex(const firmware::FirmwareImage& image) {
    return firmware::intelHexOfImage(image);
}

}  // namespace zr80
