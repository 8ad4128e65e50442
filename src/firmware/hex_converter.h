#pragma once

// The HEX to firmware file converter: what its window and zr80ctl hex2hhx
// share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/hhx_file.h"
#include "firmware/intel_hex.h"
#include "model/timing/timing.h"

namespace zr80::firmware {

// The device types in the order of the type list; the position counted from
// 1 is the type's device code H.
inline constexpr std::array<std::string_view, 11> kHhxTypeNames{
    "ZR80G",           "ZR80X4in4out",     " -frei (Typ3) -", " -frei (Typ4) -",
    " -frei (Typ5) -", " -frei (Typ6) -",  " -frei (Typ7) -", " -frei (Typ8) -",
    " -frei (Typ9) -", " -frei (Typ10) -", "ZR80 Buzzer",
};
inline constexpr int hhxTypeCode(std::size_t typeIndex) {
    return static_cast<int>(typeIndex) + 1;
}
// The index of a type name, compared without surrounding blanks.
std::optional<std::size_t> hhxTypeIndex(std::string_view name);

// The release dates the window's date picker offers.
inline constexpr CivilDate kHhxFirstDate{1, 10, 2015};
inline constexpr CivilDate kHhxLastDate{31, 12, 2050};
// "dd.mm.yyyy".
std::string formatHhxDate(const CivilDate& date);
// A calendar date written "dd.mm.yyyy" within the picker's range; nothing otherwise.
std::optional<CivilDate> parseHhxDate(std::string_view text);

// The window's start values, dated `today`.
HhxFileSettings defaultHhxSettings(const CivilDate& today);

struct HexConversion {
    HexParse parse;                  // always filled
    std::vector<std::string> lines;  // the firmware file's lines; empty when the parse failed
    bool ok() const { return parse.ok; }
};

// Parses a HEX file and builds the lines of its firmware file. Throws
// EConvertError when settings.codeH is not a decimal number.
HexConversion convertHexToHhx(std::string_view hexText, const HhxFileSettings& settings,
                              std::uint64_t seed);

// Texts of the converter window's info memo.
inline constexpr const char* kHhxSaveCancelledLine = "Abbruch \"hhx-Datei speichern\"";
inline constexpr const char* kHhxSaveFailedLine = "!!! Fehler bei \"Datei speichern\"";

}  // namespace zr80::firmware
