/*
 * Gathers texts about the installation in memory and writes them as one compressed archive.
 * writeSupportBundle() drives the work: supportBundleEntries() collects the texts,
 * supportBundleArchive() puts them below one folder and compresses them, and the finished bytes go
 * to the target in one atomic write. An unreadable system file, trace or configuration file does
 * not stop the bundle but becomes a line in notes, while a failed archive or write is returned as
 * an error text. Traces and the configuration file go in only when the request asks for them.
 */
#include "session/support_bundle.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

#include <filesystem>
#include <memory>

#include "base/atomic_file.h"
#include "base/utf8_path.h"
#include "base/version.h"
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
    // ntdll.dll is loaded in every Windows process, so looking up its handle is enough and nothing
    // has to be released.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto call = ntdll ? reinterpret_cast<RtlGetVersionCall>(
                                  reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                            : nullptr;
    OSVERSIONINFOW v{};
    // The call reads this size to tell which structure it was given, so it must be set beforehand.
    v.dwOSVersionInfoSize = sizeof v;
    if (!call || call(&v) != 0) return "Windows (Version unbekannt)";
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

}  // namespace

const char* builtQtVersion() {
    return ZR80_QT_VERSION;
}

// The check runs in its own statement before the status view is read, so the caption is the one
// that holds after the check.
std::string connectionReportText(Session& session) {
    const std::string report = formatConnectionReport(session.checkConnection());
    return "Statusleiste: " + session.statusView().device.usbCaption + "\n" + report;
}

std::vector<BundleEntry> supportBundleEntries(const SupportBundleRequest& request,
                                              std::vector<std::string>& notes, WallClock now) {
    std::vector<BundleEntry> entries;
    std::string error;

    std::string osRelease;
    // A system without this file, such as Windows, gets a note and an empty os-release.txt, so the
    // four fixed entries are present in every bundle.
    if (!readWholeFile("/etc/os-release", osRelease, error, 64 * 1024)) {
        notes.push_back("/etc/os-release: " + error);
        osRelease.clear();
    }

    std::string contents =
        "info.txt         diese Übersicht\n"
        "os-release.txt   /etc/os-release\n"
        "connection.txt   die Verbindung zum Gerät\n"
        "zr80-config.log  die letzten Zeilen des Protokolls\n";
    // Kept apart so that these entries follow the fixed ones and can be counted for the table of
    // contents first.
    std::vector<BundleEntry> customer;
    if (request.withConfiguration) {
        for (const std::string& file : keptTraceFiles(request.facts.stateDirectory)) {
            std::string text;
            if (readWholeFile(file, text, error))
                customer.push_back({"traces/" + utf8FromPath(pathFromUtf8(file).filename()), text});
            else
                notes.push_back(error);
        }
        // customer holds only traces at this point, so its size is the number of trace files
        // really read: 5 sessions, 2 of them with a rotated part, give 7. The configuration file
        // must be added after this.
        contents += "traces/          die Übertragungen der letzten " +
                    std::to_string(KeptTraces::kKeep) + " Sitzungen mit einem Gerät (" +
                    std::to_string(customer.size()) + " Dateien)\n";
        if (!request.configurationFile.empty()) {
            std::string text;
            // Only the last part of the path names the entry; the full path appears, escaped, in
            // info.txt.
            const std::string name =
                utf8FromPath(pathFromUtf8(request.configurationFile).filename());
            if (readWholeFile(request.configurationFile, text, error)) {
                customer.push_back({"config/" + name, text});
                contents += "config/          die Konfigurationsdatei " +
                            printableText(request.configurationFile) + "\n";
            } else {
                notes.push_back(error);
            }
        } else {
            contents += "                 keine Konfigurationsdatei geöffnet oder genannt\n";
        }
    } else {
        contents += "Ohne Konfiguration und Übertragungen (nicht gewählt).\n";
    }

    // Put together once contents and notes are final, because info.txt lists both what is in the
    // bundle and what is missing.
    std::string info =
        "Support-Paket von " + request.facts.program + "\nerstellt: " + stampText(now()) + "\n\n" +
        "zr80-config: " + toolVersion() +
        "\nQt (gebaut mit): " + (builtQtVersion()[0] ? builtQtVersion() : "ohne Qt gebaut") +
        "\nhidapi: " + orUnknown(request.facts.hidapiVersion) + "\nSystem: " + unameText() +
        "\n\nInhalt:\n" + contents;
    // notes is appended to and not cleared, so lines the caller had collected before the call are
    // listed too.
    if (!notes.empty()) {
        info += "\nNicht aufgenommen:\n";
        for (const std::string& n : notes)
            info += printableText(n) + "\n";
    }
    entries.push_back({"info.txt", info});
    entries.push_back({"os-release.txt", osRelease});
    entries.push_back({"connection.txt", request.connectionReport});
    entries.push_back(
        {"zr80-config.log", lastLogLines(request.facts.stateDirectory, kLogLines, kLogBytes)});
    for (BundleEntry& e : customer)
        entries.push_back(std::move(e));
    return entries;
}

std::string supportBundleArchive(const std::vector<BundleEntry>& entries, const std::string& top,
                                 std::time_t mtime, std::string& error) {
    std::vector<TarFile> files;
    files.reserve(entries.size());
    for (const BundleEntry& e : entries)
        files.push_back({top + "/" + e.name, e.content});
    return tarGzArchive(files, mtime, error);
}

std::string writeSupportBundle(const std::string& out, const SupportBundleRequest& request,
                               bool overwrite, std::vector<std::string>& notes, WallClock now) {
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and is refused.
    std::error_code ec;
    if (!overwrite &&
        std::filesystem::symlink_status(pathFromUtf8(out), ec).type() !=
            std::filesystem::file_type::not_found &&
        !ec)
        return "\"" + out + "\" gibt es schon; es wird nicht überschrieben";
    // The clock is read once and handed on as a fixed time, so the creation time in info.txt, the
    // folder name and the file times in the archive agree.
    const std::time_t t = now();
    const std::vector<BundleEntry> entries =
        supportBundleEntries(request, notes, [t] { return t; });
    std::string top = "zr80-support_" + stampText(t);
    // Colons are not allowed in Windows folder names: a stamp ending in 10:20:30 gives a folder
    // ending in _10-20-30.
    for (char& c : top)
        if (c == ' ')
            c = '_';
        else if (c == ':')
            c = '-';
    std::string error;
    const std::string bytes = supportBundleArchive(entries, top, t, error);
    // Nothing has been written up to here, so a failed archive leaves an existing target
    // untouched.
    if (!error.empty()) return error;
    return writeFileAtomically(out, bytes);
}

}  // namespace zr80
