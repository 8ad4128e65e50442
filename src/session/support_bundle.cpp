/*
 * Gathers what support needs to look into a problem (versions, the connection report, the end of
 * the log and, on request, the kept traces and the configuration file) and packs it into one
 * gzip-compressed tar archive. writeSupportBundle() fixes the time, lets supportBundleEntries()
 * collect the entries in memory, has them archived and only then writes the result. A trace,
 * configuration or os-release file that cannot be read does not stop the bundle: it becomes a
 * note, listed in info.txt and handed to the caller. Without the configuration, the collected
 * texts first go through withoutPersonalNames(), which replaces file names and then the home
 * folder.
 */
#include "session/support_bundle.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/atomic_file.h"
#include "base/utf8_path.h"
#include "base/version.h"
#include "base/xdg_dirs.h"
#include "model/printable.h"
#include "session/session.h"
#include "session/state_files.h"
#include "session/tar_gz.h"

#ifndef ZR80_QT_VERSION
#error "ZR80_QT_VERSION comes from the build description"
#endif

namespace zr80 {
namespace {

// How much of the log goes into a bundle.
constexpr std::size_t kLogLines = 5000;
constexpr std::size_t kLogBytes = std::size_t{512} * 1024;

#ifdef _WIN32
// The version Windows really has: GetVersionEx answers with what the program
// declares it knows, so ntdll is asked.
std::string unameText() {
    using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
    // ntdll is loaded in every Windows process, so its handle is looked up without loading
    // anything, and there is no reference to give back.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto call = ntdll ? reinterpret_cast<RtlGetVersionCall>(
                                  reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                            : nullptr;
    // The structure's size must be filled in before the call; RtlGetVersion answers 0 on success.
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!call || call(&v) != 0) return "Windows (Version unbekannt)";
    // The native variant names the machine's own processor where a 32-bit program under WOW64
    // would otherwise be told of a 32-bit one. Other architectures are left out of the text.
    SYSTEM_INFO info{};
    ::GetNativeSystemInfo(&info);
    const char* machine = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? " x86_64"
                          : info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? " arm64"
                                                                                        : "";
    return "Windows " + std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) +
           " Build " + std::to_string(v.dwBuildNumber) + machine;
}
#else
std::string unameText() {
    struct utsname u {};
    if (::uname(&u) != 0) return "unbekannt";
    return std::string(u.sysname) + " " + u.release + " " + u.version + " " + u.machine;
}
#endif

std::string orUnknown(const std::string& s) {
    return s.empty() ? std::string("unbekannt") : s;
}

// Bytes from 0x80 up count as letters, so that each part of a multi-byte UTF-8 character such as
// "ü" belongs to a name. The cast is needed because a signed char would be negative there and fail
// every comparison.
bool isLetterOrDigit(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

// A byte that may stand in a folder's name beside its letters and digits.
bool isNameByte(char c) {
    return isLetterOrDigit(c) || c == '_' || c == '-';
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSlash(char c) {
    return c == '/' || c == '\\';
}

// The ending of a configuration or firmware file at text[dot], any case,
// with no letter or digit after it.
bool isFileEnding(const std::string& text, std::size_t dot) {
    // The length is checked before anything behind the dot is read: the dot and three letters need
    // four bytes. Thus "a.HTH" and "a.hth-old" pass, while "a.hth2" and "a.hth_" do not.
    if (text[dot] != '.' || dot + 4 > text.size()) return false;
    std::string ext = text.substr(dot + 1, 3);
    for (char& c : ext)
        c = lowerAscii(c);
    if (ext != "hth" && ext != "hhx") return false;
    return dot + 4 == text.size() || !(isLetterOrDigit(text[dot + 4]) || text[dot + 4] == '_');
}

// Where the name that ends at text[dot] begins, not before `from`.
std::size_t nameStart(const std::string& text, std::size_t dot, std::size_t from) {
    const std::size_t nl = dot == 0 ? std::string::npos : text.rfind('\n', dot - 1);
    // `from` is where the caller has copied to. A start before it would make the caller's `start -
    // copied` wrap around and repeat text already written.
    const std::size_t line = std::max(from, nl == std::string::npos ? 0 : nl + 1);
    std::size_t quotes = 0;
    for (std::size_t i = line; i < dot; ++i)
        quotes += text[i] == '"' ? 1 : 0;
    if (quotes % 2 == 1) return text.rfind('"', dot - 1) + 1;
    // Walks back to the nearest separator and returns the place after it. Slashes are no
    // separators, so the folders go with the name: in "file=/srv/a.hth" the name starts at "/srv".
    for (std::size_t i = dot; i > line; --i) {
        const char c = text[i - 1];
        if (c == ' ' || c == '\t' || c == '\r' || c == '"' || c == '\'' || c == '=' || c == '(' ||
            c == '<')
            return i;
    }
    return line;
}

// Copies the text in stretches, with `copied` marking how far the output has got. In "lade a.hth."
// the dot is at 6 and the name starts at 5: "lade " and "<Datei>" are written and `copied` becomes
// 6, so the ending follows with the next stretch, giving "lade <Datei>.hth.". Skipped matches
// leave `copied` alone and pass through unchanged, among them the bare endings in the
// "Ausgelassen" lines of info.txt.
std::string withoutFileNames(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t dot = 1; dot < text.size(); ++dot) {
        if (!isFileEnding(text, dot)) continue;
        const std::size_t start = nameStart(text, dot, copied);
        const std::string_view name(text.data() + start, dot - start);
        // Nothing before the ending, or a pattern such as "*.hth": no file.
        if (name.empty() || name.find_first_of("*?") != std::string_view::npos) continue;
        out.append(text, copied, start - copied);
        out += "<Datei>";
        copied = dot;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// True when `home` stands at `at` as a folder of its own. With home "/home/ab", the text
// "/home/ab/x" matches; "/home/abc" does not, because a name byte follows, nor does
// "/mnt/home/ab", because one precedes.
bool homeAt(const std::string& text, std::size_t at, const std::string& home) {
    if (at + home.size() > text.size()) return false;
    for (std::size_t k = 0; k < home.size(); ++k) {
#ifdef _WIN32
        const char a = text[at + k];
        const char b = home[k];
        // Any two slashes match each other and ASCII letters match in either case, so
        // "c:/users/ab" is found for "C:\Users\ab".
        if (!(isSlash(a) && isSlash(b)) && lowerAscii(a) != lowerAscii(b)) return false;
#else
        if (text[at + k] != home[k]) return false;
#endif
    }
    const std::size_t end = at + home.size();
    if (end < text.size() && isNameByte(text[end])) return false;
    return at == 0 || !(isNameByte(text[at - 1]) || isSlash(text[at - 1]) || text[at - 1] == '.');
}

std::string withoutHome(const std::string& text, std::string home) {
    // homeAt() compares the whole of `home`, so with a trailing slash left on, the folder named
    // without one would not be found.
    while (home.size() > 1 && isSlash(home.back()))
        home.pop_back();
    // The root or nothing: every path would go.
    if (home.size() < 2 || (home.size() <= 3 && home[1] == ':')) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (homeAt(text, i, home)) {
            out += '~';
            i += home.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::string withoutPersonalNames(const std::string& text, const std::string& home) {
    return withoutHome(withoutFileNames(text), home);
}

// An unset or relative value gives an empty string, for which withoutHome() returns its text
// unchanged.
std::string homeDirectoryFromEnvironment() {
#ifdef _WIN32
    const std::optional<std::string> home = environmentVariable("USERPROFILE");
    if (!home || !isAbsoluteWindowsPath(*home)) return {};
#else
    const std::optional<std::string> home = environmentVariable("HOME");
    if (!home || !home->starts_with('/')) return {};
#endif
    return *home;
}

std::string supportBundleHeldText(const SupportBundleHeld& held) {
    if (!held.withConfiguration) return {};
    // Holds the finished phrase, not just the name; being empty also serves below as the sign that
    // no configuration file is in the bundle.
    const std::string config =
        held.configuration.empty()
            ? std::string()
            : "der Konfigurationsdatei \"" + printableText(held.configuration) + "\"";
    const bool traces = held.traceFiles > 0;
    if (!config.empty() && traces) return " (mit " + config + " und den Übertragungen)";
    if (!config.empty()) return " (mit " + config + ", ohne Übertragungen)";
    if (traces) return " (mit den Übertragungen, ohne Konfigurationsdatei)";
    return " (ohne Konfigurationsdatei und ohne Übertragungen)";
}

const char* builtQtVersion() {
    return ZR80_QT_VERSION;
}

// The check runs first and the status is read afterwards, although the status line comes first in
// the text.
std::string connectionReportText(Session& session) {
    const std::string report = formatConnectionReport(session.checkConnection());
    return "Statusleiste: " + session.statusView().device.usbCaption + "\n" + report;
}

std::vector<BundleEntry> supportBundleEntries(const SupportBundleRequest& request,
                                              std::vector<std::string>& notes, WallClock now,
                                              SupportBundleHeld* held) {
    SupportBundleHeld holds;
    holds.withConfiguration = request.withConfiguration;
    std::vector<BundleEntry> entries;
    std::string error;

    // The distribution of a Linux system is named in /etc/os-release;
    // Windows has no such file (a Linux under wine would answer with its
    // own): there the version line of info.txt says what the system is.
#ifndef _WIN32
    std::string osRelease;
    // At most 64 KiB are asked for. After a failure the text is emptied but os-release.txt still
    // goes into the bundle, as the contents list names it either way; the note tells why it is
    // empty.
    if (!readWholeFile("/etc/os-release", osRelease, error, 64 * 1024)) {
        notes.push_back("/etc/os-release: " + error);
        osRelease.clear();
    }
    constexpr bool kWithOsRelease = true;
#else
    const std::string osRelease;
    constexpr bool kWithOsRelease = false;
#endif

    // Grows while the files are read, so that the list can give the number of traces really taken
    // and name the configuration file only when it was read.
    std::string contents = std::string("info.txt         diese Übersicht\n") +
                           (kWithOsRelease ? "os-release.txt   /etc/os-release\n" : "") +
                           "connection.txt   die Verbindung zum Gerät\n"
                           "zr80-config.log  die letzten Zeilen des Protokolls\n";
    std::vector<BundleEntry> customer;
    if (request.withConfiguration) {
        for (const std::string& file : keptTraceFiles(request.facts.stateDirectory)) {
            std::string text;
            if (readWholeFile(file, text, error))
                customer.push_back(
                    {"traces/" + utf8FromPath(pathFromUtf8(file).filename()), std::move(text)});
            else
                notes.push_back(error);
        }
        // Must come before the configuration file is added to `customer`, or that file would be
        // counted as a trace.
        holds.traceFiles = customer.size();
        contents += "traces/          die Übertragungen der letzten " +
                    std::to_string(KeptTraces::kKeep) + " Sitzungen mit einem Gerät (" +
                    std::to_string(customer.size()) + " Dateien)\n";
        if (!request.configurationFile.empty()) {
            std::string text;
            const std::string name =
                utf8FromPath(pathFromUtf8(request.configurationFile).filename());
            if (readWholeFile(request.configurationFile, text, error)) {
                customer.push_back({"config/" + name, std::move(text)});
                contents += "config/          die Konfigurationsdatei " +
                            printableText(request.configurationFile) + "\n";
                // Set only after a successful read, so supportBundleHeldText() does not name a
                // file the bundle lacks.
                holds.configuration = name;
            } else {
                notes.push_back(error);
            }
        } else {
            contents += "                 keine Konfigurationsdatei geöffnet oder genannt\n";
        }
    } else {
        contents +=
            "Ohne Konfiguration und Übertragungen (nicht gewählt).\n"
            "Ausgelassen: der persönliche Ordner (steht als ~) und die Namen von\n"
            "Konfigurations- und Firmware-Dateien (.hth, .hhx; stehen als <Datei>)\n"
            "in allen Dateien dieses Pakets.\n";
    }

    // Put together only after the traces and the configuration file have been tried, because it
    // carries their count and the notes on what failed. `notes` is the caller's list: anything
    // already in it is listed here too.
    std::string info =
        "Support-Paket von " + request.facts.program + "\nerstellt: " + stampText(now()) + "\n\n" +
        "zr80-config: " + toolVersion() +
        "\nQt (gebaut mit): " + (builtQtVersion()[0] ? builtQtVersion() : "ohne Qt gebaut") +
        "\nhidapi: " + orUnknown(request.facts.hidapiVersion) + "\nSystem: " + unameText() +
        "\n\nInhalt:\n" + contents;
    if (!notes.empty()) {
        info += "\nNicht aufgenommen:\n";
        for (const std::string& n : notes)
            info += printableText(n) + "\n";
    }
    entries.push_back({"info.txt", info});
    if (kWithOsRelease) entries.push_back({"os-release.txt", osRelease});
    entries.push_back({"connection.txt", request.connectionReport});
    entries.push_back(
        {"zr80-config.log", lastLogLines(request.facts.stateDirectory, kLogLines, kLogBytes)});
    // Covers the entries added so far, info.txt with its notes included; an entry added further
    // down would keep its names. Only contents are changed, not entry names. `customer` is empty
    // in this case, and when it is not, its files go in as they were read.
    if (!request.withConfiguration)
        for (BundleEntry& e : entries)
            e.content = withoutPersonalNames(e.content, request.facts.homeDirectory);
    for (BundleEntry& e : customer)
        entries.push_back(std::move(e));
    if (held) *held = holds;
    return entries;
}

std::string supportBundleArchive(const std::vector<BundleEntry>& entries, const std::string& top,
                                 std::time_t mtime, std::string& error) {
    return tarGzArchive(entries, mtime, error, top);
}

std::string writeSupportBundle(const std::string& out, const SupportBundleRequest& request,
                               bool overwrite, std::vector<std::string>& notes, WallClock now,
                               SupportBundleHeld* held) {
    std::error_code ec;
    // symlink_status() looks at the link itself, so a link whose target is missing also counts as
    // existing. `ec` is tested last because that call sets it.
    if (!overwrite &&
        std::filesystem::symlink_status(pathFromUtf8(out), ec).type() !=
            std::filesystem::file_type::not_found &&
        !ec)
        return "\"" + out + "\" gibt es schon; es wird nicht überschrieben";
    // The clock is read once and handed on as a fixed one, so the time in info.txt, the folder's
    // name and the archive's time stamp agree even if reading takes a while.
    const std::time_t t = now();
    const std::vector<BundleEntry> entries = supportBundleEntries(
        request, notes, [t] { return t; }, held);
    std::string top = "zr80-support_" + stampText(t);
    // Blanks and colons are awkward in folder names, and Windows forbids the colon: the time
    // 14:07:09 becomes 14-07-09.
    for (char& c : top)
        if (c == ' ')
            c = '_';
        else if (c == ':')
            c = '-';
    std::string error;
    const std::string bytes = supportBundleArchive(entries, top, t, error);
    // Returning here keeps a failed archive from being written over an existing `out`. `notes` and
    // `held` are filled by then, so they describe a written bundle only when the returned text is
    // empty.
    if (!error.empty()) return error;
    return writeFileAtomically(out, bytes);
}

}  // namespace zr80
