#pragma once

// The firmware file (.hhx): its format, the loader that turns a file into the
// firmware image, and the writer that the HEX converter uses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/device_layout.h"

namespace zr80::firmware {

// --- image geometry ---------------------------------------------------------
// The image holds the device's program memory, word addresses 0 to 0x157F7.
inline constexpr std::int32_t kImageLastWord = static_cast<std::int32_t>(protocol::kFlashSize) - 1;
// Below 0x400 lies the boot loader: no checksum, no data lines from the converter.
inline constexpr std::int32_t kFirmwareFirstWord = 0x400;
// Files run in whole 0x400-word blocks, so the file of a program that reaches
// the last block ends at 0x157FF, eight words beyond the image.
inline constexpr std::int32_t kBlockWords = static_cast<std::int32_t>(protocol::kErasePage);
inline constexpr std::int32_t kFileLastWord = (kImageLastWord / kBlockWords + 1) * kBlockWords - 1;
// The words 0x157F8 to 0x157FF are not the tool's to program, and neither side
// stores them. The converter writes them as 0xFFFF (erased), whatever a HEX
// file holds there; the loader accepts them only with that value, counts them
// in the checksum like every word the file names, stores nothing and keeps
// imageTop at 0x157F7 at most. Any other value there is data the device could
// not be given, so such a file is refused rather than loaded without it.
inline constexpr std::uint16_t kWordBeyondImage = 0xFFFF;

// --- file format ------------------------------------------------------------
// A data line's address field holds A * kHhxAddressFactor in 6 digits, a
// word field (W xor A) * kHhxDataFactor in 5 digits.
inline constexpr std::int64_t kHhxAddressFactor = 173;
inline constexpr std::int64_t kHhxDataFactor = 13;
static_assert(kHhxAddressFactor * kFileLastWord < (1 << 24));
static_assert(kHhxDataFactor * 0xFFFF < (1 << 20));

inline constexpr std::size_t kHhxPayloadLength = 46;  // 6 + 8 * 5 digits
inline constexpr std::size_t kHhxDataLineLength = 53;
inline constexpr std::size_t kHhxChecksumLineLength = 49;
inline constexpr std::int32_t kHhxWordsPerLine = 8;
inline constexpr std::uint32_t kHhxChecksumModulus = 1u << 24;

// The values after the four key characters, as they stand (normally with a
// leading blank); empty when the file has no such line.
struct HhxHeader {
    std::string typ;  // "-typ"
    std::string dev;  // "-dev"
    std::string fir;  // "-fir"
    std::string con;  // "-con"
    std::string rel;  // "-rel"
};

// What a loaded firmware file gives the update: the words from imageBottom to
// imageTop (both included) are written into the device.
struct FirmwareImage {
    std::vector<std::uint16_t> words = std::vector<std::uint16_t>(protocol::kFlashSize, 0);
    std::int32_t imageBottom = kImageLastWord;  // lowest word the last load wrote
    std::int32_t imageTop = 0;                  // highest word the last load wrote
    std::int32_t hhxDeviceCode = 0;             // H of "-dev H.L"
    std::uint32_t checksum = 0;                 // as the checksum line holds it
    HhxHeader header;

    // A file without data lines loads, but gives nothing to write.
    bool hasData() const { return imageTop >= imageBottom; }
};

// --- loading ----------------------------------------------------------------
enum class HhxFault {
    none,
    unreadable,        // the file could not be read
    noChecksumLine,    // no line begins with ":"
    notHexadecimal,    // a checksum or data field holds another character
    outsideImage,      // a data line names words beyond the file's last block
    dataBeyondImage,   // a word from 0x157F8 on is not 0xFFFF
    noDeviceCode,      // "-dev" has no number before a "."
    checksumMismatch,  // the sum differs from the checksum line
};

struct HhxLoad {
    HhxFault fault = HhxFault::none;
    std::size_t line = 0;  // 1-based line of the fault, 0 when it has none
    std::string detail;    // why, in a few English words, for traces and zr80ctl
    std::string reason;    // the same in German, for the firmware tab
    FirmwareImage image;   // the loaded image when ok(), otherwise the base unchanged

    bool ok() const { return fault == HhxFault::none; }
};

// Loads the lines of a firmware file into a copy of `base`: only the words the
// file names are replaced, imageBottom, imageTop, the device code, checksum
// and header values describe the new file alone. A failed load leaves the
// image as `base` was, so that no partial image can reach a device.
HhxLoad parseHhxLines(const std::vector<std::string_view>& lines, const FirmwareImage& base = {});
// The same over a file's whole text, a line at a time: what this keeps does
// not grow with the number of lines.
HhxLoad loadHhx(std::string_view text, const FirmwareImage& base = {});
HhxLoad loadHhxFile(const std::string& path, const FirmwareImage& base = {});
// The German reason for a file that could not be read, `error` the system's
// words for it.
std::string unreadableReason(const std::string& error);
// The same for callers that keep one image: `image` takes the load only when
// it succeeds; otherwise `error` says why and `image` is left as it was.
bool parseHhxLines(const std::vector<std::string_view>& lines, FirmwareImage& image,
                   std::string& error);
bool loadHhx(std::string_view text, FirmwareImage& image, std::string& error);

// The two numbers of a "-fir" value " H.L" (blanks around it allowed);
// nothing when it is not two whole numbers joined by a full stop.
std::optional<std::pair<int, int>> hhxVersionNumber(std::string_view text);

// --- writing ----------------------------------------------------------------
// The values of the converter window, as their controls hold them.
struct HhxFileSettings {
    std::string typ = "ZR80G";
    std::string codeH = "1";
    std::string codeL = "1";
    std::string firmH = "0";
    std::string firmL = "1";
    std::string date;  // "dd.mm.yyyy"
};

// The lines of a firmware file for `words` (word n at index n; words beyond
// the vector are written as 0xFFFF) from 0x400 to endAddress: header, checksum
// line, data line pairs. The filler digits come from `seed`, so equal seeds
// give equal files. Throws EConvertError when codeH is not a decimal number.
std::vector<std::string> buildHhxLines(const std::vector<std::uint16_t>& words,
                                       std::int32_t endAddress, const HhxFileSettings& settings,
                                       std::uint64_t seed);

// The lines joined, CR LF after every line, the last included.
std::string hhxText(const std::vector<std::string>& lines);

// Writes the lines atomically; an empty string on success, otherwise what went
// wrong (the window then adds kHhxSaveFailedLine to its info memo).
std::string writeHhxFile(const std::string& path, const std::vector<std::string>& lines);

// --- texts of the firmware tab ----------------------------------------------
inline constexpr const char* kHhxOpenTitle = "Firmware-Datei laden";
inline constexpr const char* kHhxOpenFilter = "Firmware-Datei *.hhx|*.hhx";
inline constexpr const char* kMsgHhxCancelled = "Abbruch \"laden Firmware-Datei\"";
// Followed by one blank and the file name.
inline constexpr const char* kMsgHhxFailed = "Fehler bei \"laden Firmware-Datei\"";

// The firmware pane's lines after a successful load of `name`; `timeText` is
// the current time as the log writes it. The panel turns green and the start
// button is enabled after the third line. A file whose device code is neither
// 1 nor 2 shows "-unknown-" as its target device; one more line then names
// the kind its device code stands for.
std::vector<std::string> loadedLines(const FirmwareImage& image, std::string_view name,
                                     std::string_view timeText);
// The firmware pane's line after a failed load of `name`.
std::string loadFailedLine(std::string_view name);

// The name of the device kind a device code's first number stands for, after
// the converter's type list ("ZR80G", "ZR80X4in4out", "ZR80 Buzzer"); the
// free places of that list and every other code give "unbekannt".
std::string hhxKindName(std::int32_t deviceCode);
// "11 (ZR80 Buzzer)".
std::string hhxKindText(std::int32_t deviceCode);

// --- description (zr80ctl hhx-info) -----------------------------------------
struct HhxInfoField {
    std::string key;
    std::string value;
    bool isNumber = false;  // value is a decimal number (JSON without quotes)
};
// typ, dev, fir, con, rel (without surrounding blanks), deviceCode, kind (the
// device code again) and kindName (see hhxKindName), imageBottom, imageTop,
// checksum: the keys and values of the JSON form.
std::vector<HhxInfoField> hhxInfo(const FirmwareImage& image);
// The same as "key: value" lines, with kind and its name on one line
// ("kind: 11 (ZR80 Buzzer)"); texts from the file escaped for a terminal.
std::vector<std::string> hhxInfoLines(const FirmwareImage& image);
// "{address} {value}" in decimal for the words first to last; nothing when the
// range is empty or reaches beyond the image.
std::vector<std::string> hhxWordLines(const FirmwareImage& image, std::int32_t first,
                                      std::int32_t last);

}  // namespace zr80::firmware
