/*
 * Keeps an emulated device in a folder as two files: its settings as flat JSON and its flash as
 * 16-bit words. loadDeviceState resets the device first and then takes over what it can read, so
 * trouble with one file does not keep the other from loading. The save functions replace files
 * whole, while storeFlashWords writes a changed range in place and falls back to a whole save when
 * the file does not fit. Problems travel as text, and an empty string means there were none.
 */
#include "sim/device_state.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/atomic_file.h"
#include "base/flat_json.h"
#include "base/utf8_path.h"

namespace zr80::sim {

namespace fs = std::filesystem;

namespace {

std::string systemText(int error) {
    return std::generic_category().message(error);
}

// An empty list gives an empty string, which the load and save functions return as "no problem".
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

// Indexes count from 0 and keys from 1: n = 0 with "Raw" gives "input1Raw". Reading and writing
// both build their keys here, so the names cannot drift apart.
std::string inputKey(std::size_t n, const char* what) {
    return "input" + std::to_string(n + 1) + what;
}

std::string outputKey(std::size_t n, const char* what) {
    return "output" + std::to_string(n + 1) + what;
}

// Four digits, highest first: for 0x04D8 the shifts 12, 8, 4 and 0 pick 0, 4, D and 8. parseHex16
// reads this form back.
std::string hex4(std::uint16_t v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        s += kHex[(v >> shift) & 0xF];
    return s;
}

std::optional<std::uint16_t> parseHex16(const std::string& s) {
    // Three to six characters are "0x" and one to four digits, so the value fits 16 bits.
    if (s.size() < 3 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
        return std::nullopt;
    std::uint16_t v = 0;
    const auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
    // The parse must reach the end of the text: "0x12G4" stops at the G and is refused, not read
    // as 0x12.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// What a read found: the bytes, or that the file is not there, or an error.
struct FileRead {
    // Look at `missing` and `error` before using `bytes`, which is also empty for an empty file.
    bool missing = false;
    std::string error;
    std::string bytes;
};

FileRead readFile(const fs::path& path) {
    FileRead r;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        r.missing = true;
        return r;
    }
    if (fs::is_directory(path, ec)) {
        r.error = utf8FromPath(path) + ": is a folder";
        return r;
    }
    std::ifstream in(path, std::ios::binary);
    if (in) r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) r.error = utf8FromPath(path) + ": cannot be read";
    return r;
}

// The units of `span` as flash.bin holds them: little-endian 16-bit words.
std::string flashBytes(const EmulatedZr80& device, EmulatedZr80::FlashSpan span) {
    const auto& flash = device.flash();
    // Two bytes a word: the span 4 to 6, its end excluded, gives 4 bytes. The span must lie within
    // the flash and must not be reversed, as the subtraction is unsigned.
    std::string bytes(2 * std::size_t{span.end - span.first}, '\0');
    for (std::uint32_t a = span.first; a < span.end; ++a) {
        // Low byte first: the word 0x1234 becomes 0x34, 0x12. loadDeviceState puts the pair
        // together in the same order.
        bytes[2 * (a - span.first)] = static_cast<char>(flash[a] & 0xFF);
        bytes[2 * (a - span.first) + 1] = static_cast<char>(flash[a] >> 8);
    }
    return bytes;
}

// The state files are replaced whole, as the tool saves its own files.
std::string writeAtomically(const fs::path& target, std::string_view bytes) {
    return writeFileSafely(utf8FromPath(target), std::string(bytes)).error;
}

// Takes one key's value into the settings; the problem when it cannot.
class SettingsReader {
  public:
    explicit SettingsReader(DeviceSettings& s) : s_(s) {}

    // A value of the wrong type leaves its pointer null, and the checks below treat that like a
    // value out of range. A bad value is noted and the remaining keys are still read.
    void take(const std::string& key, const json::Value& value) {
        const auto* number = std::get_if<std::int64_t>(&value);
        const auto* text = std::get_if<std::string>(&value);
        if (key == "kind") {
            if (inRange(key, number, 0, 255)) s_.kind = static_cast<std::uint8_t>(*number);
        } else if (key == "mode") {
            if (text && *text == "application")
                s_.mode = RunMode::application;
            else if (text && *text == "bootloader")
                s_.mode = RunMode::bootloader;
            else
                bad(key, "\"application\" or \"bootloader\"");
        } else if (key == "firmware") {
            version(key, text, s_.firmware);
        } else if (key == "bootloader") {
            version(key, text, s_.bootloader);
        } else if (key == "minPC") {
            version(key, text, s_.minPc);
        } else if (key == "latencyMs") {
            if (inRange(key, number, 0, INT_MAX)) s_.latencyMs = static_cast<int>(*number);
        } else if (key == "vendorId") {
            const auto v = text ? parseHex16(*text) : std::nullopt;
            if (v)
                s_.vendorId = *v;
            else
                bad(key, "a hexadecimal text such as \"0x04D8\"");
        } else if (!input(key, number) && !output(key, number)) {
            // Reached only when neither input nor output knows the key; a known key with a bad
            // value has been reported by then.
            problems.push_back("unknown key '" + key + "' ignored");
        }
    }

    std::vector<std::string> problems;

  private:
    // Changes no setting. The text about the default holds because readDeviceJson resets the
    // settings before the first key is taken.
    void bad(const std::string& key, const std::string& expected) {
        problems.push_back("'" + key + "' must be " + expected + "; the default is used");
    }
    bool inRange(const std::string& key, const std::int64_t* number, std::int64_t low,
                 std::int64_t high) {
        // The range is tested on the 64-bit number, before the caller narrows it; 65536 is refused
        // here where a cast to 16 bits would make it 0.
        if (number && *number >= low && *number <= high) return true;
        bad(key, "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return false;
    }
    void version(const std::string& key, const std::string* text, Version& into) {
        const auto v = text ? parseVersion(*text) : std::nullopt;
        if (v)
            into = *v;
        else
            bad(key, "a version text such as \"1.05\"");
    }
    // The result says whether the key belongs to an input, not whether its value was accepted;
    // otherwise a bad value would also be reported as an unknown key.
    bool input(const std::string& key, const std::int64_t* number) {
        for (std::size_t n = 0; n < s_.inputs.size(); ++n) {
            if (key == inputKey(n, "Raw")) {
                if (inRange(key, number, 0, 0xFFFF))
                    s_.inputs[n].raw = static_cast<std::uint16_t>(*number);
                return true;
            }
            // Older folders also hold a calibrated value per input. The
            // device now works it out from the raw value and the calibration
            // page at every reading, so the key is passed over in silence.
            if (key == inputKey(n, "Calibrated")) return true;
        }
        return false;
    }
    // Folders from before outputs were kept lack these keys; the outputs
    // then start at 0, as after a restart.
    bool output(const std::string& key, const std::int64_t* number) {
        for (std::size_t n = 0; n < s_.outputs.size(); ++n) {
            if (key == outputKey(n, "Value")) {
                if (inRange(key, number, 0, 0xFFFF))
                    s_.outputs[n].value = static_cast<std::uint16_t>(*number);
                return true;
            }
            if (key == outputKey(n, "Kind")) {
                if (inRange(key, number, 0, 0xFF))
                    s_.outputs[n].kind = static_cast<std::uint8_t>(*number);
                return true;
            }
        }
        return false;
    }

    DeviceSettings& s_;
};

}  // namespace

// The keys written here must be known to SettingsReader::take, or the next load reports them as
// unknown.
std::string deviceJson(const DeviceSettings& s) {
    json::Object o{
        {"kind", std::int64_t{s.kind}},
        {"mode", std::string(s.mode == RunMode::application ? "application" : "bootloader")},
        {"firmware", formatVersion(s.firmware)},
        {"bootloader", formatVersion(s.bootloader)},
        {"minPC", formatVersion(s.minPc)},
        {"latencyMs", std::int64_t{s.latencyMs}},
        {"vendorId", hex4(s.vendorId)},
    };
    for (std::size_t n = 0; n < s.inputs.size(); ++n)
        o.emplace_back(inputKey(n, "Raw"), std::int64_t{s.inputs[n].raw});
    for (std::size_t n = 0; n < s.outputs.size(); ++n) {
        o.emplace_back(outputKey(n, "Value"), std::int64_t{s.outputs[n].value});
        o.emplace_back(outputKey(n, "Kind"), std::int64_t{s.outputs[n].kind});
    }
    return json::writeFlatObject(o);
}

std::string readDeviceJson(const std::string& text, DeviceSettings& settings) {
    // Keys that the text lacks thus end at their defaults, as do all settings when the text cannot
    // be parsed.
    settings = DeviceSettings{};
    std::string error;
    const auto object = json::parseFlatObject(text, error);
    if (!object) return error + "; default settings used";
    SettingsReader reader(settings);
    for (const auto& [key, value] : *object)
        reader.take(key, value);
    return join(reader.problems);
}

std::string loadDeviceState(const std::string& dir, EmulatedZr80& device, bool* flashRead) {
    // Becomes true only when a complete flash image was accepted, so a caller can tell it from an
    // erased start.
    if (flashRead != nullptr) *flashRead = false;
    device.settings() = DeviceSettings{};
    device.eraseFlash();
    const fs::path jsonPath = pathFromUtf8(dir) / kDeviceFileName;
    const fs::path flashPath = pathFromUtf8(dir) / kFlashFileName;
    const FileRead jsonFile = readFile(jsonPath);
    const FileRead flashFile = readFile(flashPath);
    // With both files missing the folder is new, which gets a single note instead of two
    // complaints.
    if (jsonFile.missing && flashFile.missing)
        return "no stored device in " + dir + " yet: default settings, erased flash";

    std::vector<std::string> problems;
    if (jsonFile.missing) {
        problems.push_back(utf8FromPath(jsonPath) + " is missing; default settings used");
    } else if (!jsonFile.error.empty()) {
        problems.push_back(jsonFile.error + "; default settings used");
    } else {
        const std::string error = readDeviceJson(jsonFile.bytes, device.settings());
        if (!error.empty()) problems.push_back(utf8FromPath(jsonPath) + ": " + error);
    }

    // kFlashSize counts words, the file bytes. An image of another length is refused whole, not
    // loaded in part.
    const std::size_t expected = std::size_t{protocol::kFlashSize} * 2;
    if (flashFile.missing) {
        problems.push_back(utf8FromPath(flashPath) + " is missing; the flash starts erased");
    } else if (!flashFile.error.empty()) {
        problems.push_back(flashFile.error + "; the flash starts erased");
    } else if (flashFile.bytes.size() != expected) {
        problems.push_back(utf8FromPath(flashPath) + " holds " +
                           std::to_string(flashFile.bytes.size()) + " bytes instead of " +
                           std::to_string(expected) + "; the flash starts erased");
    } else {
        std::vector<std::uint16_t> words(protocol::kFlashSize);
        // Unsigned, because with a signed char a low byte of 0x80 or more would set the high
        // byte's bits as well when combined.
        const auto* b = reinterpret_cast<const unsigned char*>(flashFile.bytes.data());
        for (std::size_t a = 0; a < words.size(); ++a)
            words[a] = static_cast<std::uint16_t>(b[2 * a] | (b[2 * a + 1] << 8));
        if (!device.loadFlash(words))
            problems.push_back(
                utf8FromPath(flashPath) +
                " holds more than 8 bits at an odd address; the flash starts erased");
        else if (flashRead != nullptr)
            *flashRead = true;
    }
    return join(problems);
}

std::string saveDeviceSettings(const std::string& dir, const DeviceSettings& settings) {
    return writeAtomically(pathFromUtf8(dir) / kDeviceFileName, deviceJson(settings));
}

std::string saveDeviceFlash(const std::string& dir, const EmulatedZr80& device) {
    return writeAtomically(
        pathFromUtf8(dir) / kFlashFileName,
        flashBytes(device, {0, static_cast<std::uint32_t>(device.flash().size())}));
}

std::string saveDeviceState(const std::string& dir, const EmulatedZr80& device) {
    std::vector<std::string> problems;
    // Both saves run before the loop starts, so a failure with the settings does not keep the
    // flash from being stored.
    for (std::string error :
         {saveDeviceSettings(dir, device.settings()), saveDeviceFlash(dir, device)})
        if (!error.empty()) problems.push_back(std::move(error));
    return join(problems);
}

// The device's flash must already hold the new words, as they are copied from there. `span` counts
// words and its end is excluded.
std::string storeFlashWords(const std::string& dir, const EmulatedZr80& device,
                            EmulatedZr80::FlashSpan span) {
    const fs::path path = pathFromUtf8(dir) / kFlashFileName;
    const auto fileSize = static_cast<std::uint64_t>(device.flash().size() * 2);
    span.end = std::min<std::uint32_t>(span.end, static_cast<std::uint32_t>(device.flash().size()));
    // An empty or reversed span, or one that starts beyond the flash, writes nothing and counts as
    // success.
    if (span.first >= span.end) return {};

#ifdef _WIN32
    std::error_code ec;
    // Looks at the entry itself, not at a link's target, so a link is not a regular file here and
    // leads to a whole save.
    const fs::file_status status = fs::symlink_status(path, ec);
    // Tested before `ec`, which may be set for a missing file too.
    if (status.type() == fs::file_type::not_found) return saveDeviceFlash(dir, device);
    if (ec) return utf8FromPath(path) + ": " + ec.message();
    if (status.type() != fs::file_type::regular ||
        fs::file_size(path, ec) != static_cast<std::uintmax_t>(fileSize) || ec)
        return saveDeviceFlash(dir, device);
    const std::string bytes = flashBytes(device, span);
    // Opening for input as well keeps the content; output alone would empty the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (file) {
        file.seekp(static_cast<std::streamoff>(2 * std::size_t{span.first}));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.flush();
    }
    if (!file) return utf8FromPath(path) + ": " + systemText(errno);
    return {};
#else
    // Non-blocking, so that a FIFO put in its place cannot hold the device up.
    int fd = -1;
    do {
        // Neither creates nor truncates: a missing file shows as ENOENT, and the words outside the
        // span stay as they are.
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    // Missing or no file (a folder): made anew whole, as a save would.
    if (fd < 0 && (errno == ENOENT || errno == EISDIR)) return saveDeviceFlash(dir, device);
    if (fd < 0) return utf8FromPath(path) + ": " + systemText(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(fd);
        return utf8FromPath(path) + ": " + systemText(error);
    }
    // Checked on the open descriptor, so it is about the very file that would be written. With
    // another size, a write in place would not leave a complete image.
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) != fileSize) {
        ::close(fd);
        return saveDeviceFlash(dir, device);
    }

    const std::string bytes = flashBytes(device, span);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may write less than asked, so text and offset both move on by `done`. With first
        // = 0x100 the write starts at byte 512; after 4 of 6 bytes it goes on at 516 with 2 left.
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(2 * std::size_t{span.first} + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in; trying again could loop without
            // end.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            return utf8FromPath(path) + ": " + systemText(error);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0) return utf8FromPath(path) + ": " + systemText(errno);
    return {};
#endif
}

}  // namespace zr80::sim
