/*
 * Carries the emulated device's settings and flash between memory and the two files of its state
 * folder. Loading resets the device, reads both files through readStateFile, decodes them into
 * local copies and hands these over only when neither file was refused. Saving encodes with
 * deviceJson or flashBytes and replaces a file whole, while storeFlashWords patches a few words in
 * place and falls back to the whole save. Problems travel as texts, where empty means success. The
 * saving functions know nothing of an earlier refusal, so the caller has to remember it and not
 * call them.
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
#include <system_error>

#include "base/atomic_file.h"
#include "base/flat_json.h"
#include "base/utf8_path.h"

namespace zr80::sim {

namespace fs = std::filesystem;

namespace {

// For errno values. The generic category reads them as such on Windows too, where the system
// category would take the number for a Windows error code.
std::string systemText(int error) {
    return std::generic_category().message(error);
}

// An empty list gives an empty text, which the callers pass on as "no problem"; {"a", "b"} gives
// "a; b".
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

// Keys count from 1, indexes from 0: inputKey(0, "Raw") is "input1Raw".
std::string inputKey(std::size_t n, const char* what) {
    return "input" + std::to_string(n + 1) + what;
}

std::string outputKey(std::size_t n, const char* what) {
    return "output" + std::to_string(n + 1) + what;
}

// Gives four digits every time, from the highest down: 1240 is written as "0x04D8". parseHex16
// reads this form back.
std::string hex4(std::uint16_t v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        s += kHex[(v >> shift) & 0xF];
    return s;
}

std::optional<std::uint16_t> parseHex16(const std::string& s) {
    // Room for one to four digits after the prefix, so the value cannot exceed 16 bits. The length
    // is tested first, which makes s[0] and s[1] valid to read.
    if (s.size() < 3 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
        return std::nullopt;
    std::uint16_t v = 0;
    // from_chars knows no "0x" prefix, hence the start at the third character. It stops quietly at
    // the first character that is no digit, so "0x4G" is caught only by comparing `end`.
    const auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// What reading one state file found: its bytes, or that it is not there,
// or why it is refused (after the file's name, in German).
struct StateFile {
    bool missing = false;
    std::string refusal;
    std::string bytes;
};

// The size of a state file that is not what it must be: exactly `limit`
// bytes, or at most `limit` when not `exact`.
std::string sizeProblem(std::uint64_t size, std::uint64_t limit, bool exact) {
    // The text has no subject, because the caller puts the file's path in front of it.
    if (exact && size != limit)
        return "hat " + std::to_string(size) + " Bytes statt " + std::to_string(limit);
    if (!exact && size > limit)
        return "ist mit " + std::to_string(size) + " Bytes größer als die erlaubten " +
               std::to_string(limit);
    return {};
}

std::string linkProblem(const fs::path& path) {
    std::error_code ec;
    // The target is only extra information: when it cannot be read, the message goes without it.
    const fs::path target = fs::read_symlink(path, ec);
    return "ist eine symbolische Verknüpfung" +
           (ec ? std::string() : " (auf " + utf8FromPath(target) + ")") + ", keine reguläre Datei";
}

#ifndef _WIN32
std::string kindProblem(mode_t mode) {
    const char* kind = S_ISDIR(mode)                    ? "ein Ordner"
                       : S_ISFIFO(mode)                 ? "eine benannte Pipe (FIFO)"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "eine Gerätedatei"
                       : S_ISSOCK(mode)                 ? "ein Socket"
                                                        : "etwas Unbekanntes";
    return std::string("ist ") + kind + ", keine reguläre Datei";
}

// Only a regular file is opened at all (opening a device can have effects
// of its own), without following a link and without waiting, so that
// whatever is swapped in between cannot hold the caller up; its type is
// checked again on the open file.
StateFile readStateFile(const fs::path& path, std::uint64_t limit, bool exact) {
    StateFile r;
    struct stat status {};
    // lstat describes a link itself and not its target; with stat the test for links below would
    // never match.
    if (::lstat(path.c_str(), &status) != 0) {
        // Only ENOENT counts as missing, which also covers a folder that does not exist yet. Other
        // failures, such as a denied search permission, are refusals, so that an existing state is
        // not mistaken for a new one.
        if (errno == ENOENT)
            r.missing = true;
        else
            r.refusal = "kann nicht geprüft werden (" + systemText(errno) + ")";
        return r;
    }
    if (S_ISLNK(status.st_mode)) {
        r.refusal = linkProblem(path);
        return r;
    }
    if (!S_ISREG(status.st_mode)) {
        r.refusal = kindProblem(status.st_mode);
        return r;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // With O_NOFOLLOW a link in the last place of the path fails with ELOOP, so this is a link
        // put there after the lstat above.
        r.refusal = errno == ELOOP ? linkProblem(path)
                                   : "kann nicht gelesen werden (" + systemText(errno) + ")";
        return r;
    }
    // Overwrites the earlier status: from here on it describes the file that is really open,
    // whatever the path names by now.
    if (::fstat(fd, &status) != 0) {
        r.refusal = "kann nicht gelesen werden (" + systemText(errno) + ")";
    } else if (!S_ISREG(status.st_mode)) {
        r.refusal = kindProblem(status.st_mode);
    } else {
        r.refusal = sizeProblem(static_cast<std::uint64_t>(status.st_size), limit, exact);
    }
    if (!r.refusal.empty()) {
        ::close(fd);
        return r;
    }
    // One byte more than may be there tells a file that grew meanwhile.
    std::string bytes(static_cast<std::size_t>(limit) + 1, '\0');
    std::size_t done = 0;
    // A read may deliver less than asked for, so it is repeated until the end of the file or a
    // full buffer. With a limit of 65536 the buffer holds 65537 bytes, which bounds the loop even
    // for a file that keeps growing.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.refusal = "kann nicht gelesen werden (" + systemText(errno) + ")";
            ::close(fd);
            return r;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    // The size is judged again by what was really read, since the file can have grown or shrunk
    // after the fstat.
    r.refusal = sizeProblem(done, limit, exact);
    if (r.refusal.empty()) r.bytes = std::move(bytes);
    return r;
}
#else
StateFile readStateFile(const fs::path& path, std::uint64_t limit, bool exact) {
    StateFile r;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // Comes before the test of `ec`, because a missing path can set an error code as well.
    if (status.type() == fs::file_type::not_found) {
        r.missing = true;
        return r;
    }
    if (ec) {
        r.refusal = "kann nicht geprüft werden (" + ec.message() + ")";
        return r;
    }
    if (status.type() == fs::file_type::symlink) {
        r.refusal = linkProblem(path);
        return r;
    }
    if (status.type() != fs::file_type::regular) {
        r.refusal = status.type() == fs::file_type::directory
                        ? "ist ein Ordner, keine reguläre Datei"
                        : "ist keine reguläre Datei";
        return r;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        r.refusal = "kann nicht gelesen werden (" + ec.message() + ")";
        return r;
    }
    r.refusal = sizeProblem(size, limit, exact);
    if (!r.refusal.empty()) return r;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(limit) + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The buffer is one byte larger than the file may be, so a good read normally hits the end and
    // sets the fail bit. For that reason only bad() and a failed open count as errors, and
    // gcount() tells the length.
    if (!in.is_open() || in.bad()) {
        r.refusal = "kann nicht gelesen werden";
        return r;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    r.refusal = sizeProblem(bytes.size(), limit, exact);
    if (r.refusal.empty()) r.bytes = std::move(bytes);
    return r;
}
#endif

// The units of `span` as flash.bin holds them: little-endian 16-bit words.
std::string flashBytes(const EmulatedZr80& device, EmulatedZr80::FlashSpan span) {
    const auto& flash = device.flash();
    // Needs first <= end, as the unsigned difference would wrap otherwise, and an end within the
    // flash. Positions count from the span's start: for a span from 4 to 6 the unit at address 5
    // fills bytes 2 and 3, low byte first.
    std::string bytes(2 * std::size_t{span.end - span.first}, '\0');
    for (std::uint32_t a = span.first; a < span.end; ++a) {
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

    void take(const std::string& key, const json::Value& value) {
        // One of the two is null, or both, depending on the type the JSON value has. A value of
        // the wrong type thus ends in the same message as one out of range, and the setting keeps
        // what it had.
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
                bad(key, "\"application\" oder \"bootloader\"");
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
                bad(key, "ein Hex-Text wie \"0x04D8\"");
        } else if (!input(key, number) && !output(key, number)) {
            // input() and output() answer whether the key is theirs, not whether its value was
            // good. A bad value is therefore reported once and does not turn up here as an unknown
            // key too.
            problems.push_back("unbekannter Schlüssel '" + key + "'");
        }
    }

    std::vector<std::string> problems;

  private:
    void bad(const std::string& key, const std::string& expected) {
        problems.push_back("'" + key + "' muss " + expected + " sein");
    }
    bool inRange(const std::string& key, const std::int64_t* number, std::int64_t low,
                 std::int64_t high) {
        // Both bounds are included. The callers narrow the number only after this test, so the
        // casts lose nothing.
        if (number && *number >= low && *number <= high) return true;
        bad(key, "eine ganze Zahl von " + std::to_string(low) + " bis " + std::to_string(high));
        return false;
    }
    void version(const std::string& key, const std::string* text, Version& into) {
        const auto v = text ? parseVersion(*text) : std::nullopt;
        if (v)
            into = *v;
        else
            bad(key, "ein Versionstext wie \"1.05\"");
    }
    bool input(const std::string& key, const std::int64_t* number) {
        // The valid keys follow from the size of the array: the number in a key runs from 1 to
        // that size, and a higher one ends as an unknown key.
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

    // Refers to the caller's object, which must outlive the reader.
    DeviceSettings& s_;
};

}  // namespace

// Each key written here must also be known to SettingsReader::take; otherwise the next load finds
// an unknown key and refuses the folder the program itself has written.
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
    // Old contents are dropped before parsing, so text that is no JSON leaves plain defaults and
    // not a mixture.
    settings = DeviceSettings{};
    std::string error;
    const auto object = json::parseFlatObject(text, error);
    if (!object) return "kein gültiges JSON (" + error + ")";
    SettingsReader reader(settings);
    // Goes on after a bad value, so that one message names all the problems.
    for (const auto& [key, value] : *object)
        reader.take(key, value);
    return join(reader.problems);
}

DeviceStateLoad loadDeviceState(const std::string& dir, EmulatedZr80& device) {
    DeviceStateLoad out;
    // Done before any file is looked at: every early return below then leaves a device at its
    // defaults with erased flash.
    device.settings() = DeviceSettings{};
    device.eraseFlash();
    const fs::path jsonPath = pathFromUtf8(dir) / kDeviceFileName;
    const fs::path flashPath = pathFromUtf8(dir) / kFlashFileName;
    // Two bytes for each flash unit. Within this function the name hides the helper flashBytes().
    const std::uint64_t flashBytes = std::uint64_t{protocol::kFlashSize} * 2;
    const StateFile jsonFile = readStateFile(jsonPath, kMaxDeviceJsonBytes, false);
    // Both files are read before either is judged, so a refusal can name both.
    const StateFile flashFile = readStateFile(flashPath, flashBytes, true);
    if (jsonFile.missing && flashFile.missing) {
        out.note = "no stored device in " + dir + " yet: default settings, erased flash";
        return out;
    }

    std::vector<std::string> notes;
    std::vector<std::string> refusals;
    // Filled apart from the device, because readDeviceJson may have stored some values before it
    // meets a bad one.
    DeviceSettings settings;
    if (jsonFile.missing) {
        notes.push_back(utf8FromPath(jsonPath) + " is missing; default settings used");
    } else if (!jsonFile.refusal.empty()) {
        refusals.push_back(utf8FromPath(jsonPath) + " " + jsonFile.refusal);
    } else if (const std::string error = readDeviceJson(jsonFile.bytes, settings); !error.empty()) {
        refusals.push_back(utf8FromPath(jsonPath) + " ist beschädigt: " + error);
    }

    std::vector<std::uint16_t> words;
    if (flashFile.missing) {
        notes.push_back(utf8FromPath(flashPath) + " is missing; the flash starts erased");
    } else if (!flashFile.refusal.empty()) {
        refusals.push_back(utf8FromPath(flashPath) + " " + flashFile.refusal);
    } else {
        words.resize(protocol::kFlashSize);
        // Unsigned bytes matter here: the pair D8 04 must become 0x04D8, but a signed char would
        // turn D8 negative and fill the upper bits with ones. readStateFile has made sure of the
        // exact size, so the last index is valid.
        const auto* b = reinterpret_cast<const unsigned char*>(flashFile.bytes.data());
        for (std::size_t a = 0; a < words.size(); ++a)
            words[a] = static_cast<std::uint16_t>(b[2 * a] | (b[2 * a + 1] << 8));
        // Units at odd addresses hold 8 bits only. The loop visits 1, 3, 5 and so on, and a word
        // such as 0x0100 there marks the file as damaged; the first one found is enough for the
        // message.
        for (std::size_t a = 1; a < words.size(); a += 2)
            if (words[a] > 0xFF) {
                refusals.push_back(utf8FromPath(flashPath) +
                                   " ist beschädigt: mehr als 8 Bit an der ungeraden Adresse " +
                                   std::to_string(a));
                break;
            }
    }

    // One refused file rejects the other too, even a good one, so that settings and flash of
    // different origin never come together. The notes are dropped in this case.
    if (!refusals.empty()) {
        out.refusal = "Zustand des emulierten Geräts abgelehnt: " + join(refusals);
        return out;
    }
    device.settings() = settings;
    // No words means that flash.bin was missing, and the flash stays erased as set above.
    if (!words.empty()) out.flashRead = device.loadFlash(words);
    out.note = join(notes);
    return out;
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
    // Both saves run while the list is built, before the first pass of the loop, so a failure with
    // the settings does not keep the flash from being written. The elements of such a list are
    // const, hence the copy that can be moved from.
    for (std::string error :
         {saveDeviceSettings(dir, device.settings()), saveDeviceFlash(dir, device)})
        if (!error.empty()) problems.push_back(std::move(error));
    return join(problems);
}

std::string storeFlashWords(const std::string& dir, const EmulatedZr80& device,
                            EmulatedZr80::FlashSpan span) {
    const fs::path path = pathFromUtf8(dir) / kFlashFileName;
    const auto fileSize = static_cast<std::uint64_t>(device.flash().size() * 2);
    span.end = std::min<std::uint32_t>(span.end, static_cast<std::uint32_t>(device.flash().size()));
    // Nothing to store counts as success and leaves the file alone. It also catches a span that
    // starts behind the flash, since `end` was just cut to the flash's size, and so keeps the
    // length in flashBytes from wrapping.
    if (span.first >= span.end) return {};

#ifdef _WIN32
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found) return saveDeviceFlash(dir, device);
    if (ec) return utf8FromPath(path) + ": " + ec.message();
    if (status.type() != fs::file_type::regular ||
        fs::file_size(path, ec) != static_cast<std::uintmax_t>(fileSize) || ec)
        return saveDeviceFlash(dir, device);
    const std::string bytes = flashBytes(device, span);
    // Opened for reading as well, because a stream opened for output alone would cut the file to
    // nothing.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (file) {
        file.seekp(static_cast<std::streamoff>(2 * std::size_t{span.first}));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Pushes the buffered bytes out now, so that a failed write shows in the test below.
        file.flush();
    }
    if (!file) return utf8FromPath(path) + ": " + systemText(errno);
    return {};
#else
    // Non-blocking, so that a FIFO put in its place cannot hold the device up.
    int fd = -1;
    do {
        // Neither O_CREAT nor O_TRUNC: the words outside the span must stay, and a missing file
        // has to show as ENOENT for the whole save below.
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    // Missing or no file (a folder): made anew whole, as a save would.
    if (fd < 0 && (errno == ENOENT || errno == EISDIR)) return saveDeviceFlash(dir, device);
    if (fd < 0) return utf8FromPath(path) + ": " + systemText(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // Kept aside because close may change errno.
        const int error = errno;
        ::close(fd);
        return utf8FromPath(path) + ": " + systemText(error);
    }
    // Patching a file of another size would leave it at a length that the next load refuses, so it
    // is replaced whole.
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) != fileSize) {
        ::close(fd);
        return saveDeviceFlash(dir, device);
    }

    const std::string bytes = flashBytes(device, span);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Offsets count bytes and units have two: a span from 256 to 258 puts 4 bytes at offset
        // 512. If only 3 of them are taken, the next round writes the last one at 515.
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(2 * std::size_t{span.first} + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno; it is reported as an I/O error, since trying again
            // could loop forever.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            return utf8FromPath(path) + ": " + systemText(error);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on closing, so this result counts as well.
    if (::close(fd) != 0) return utf8FromPath(path) + ": " + systemText(errno);
    return {};
#endif
}

}  // namespace zr80::sim
