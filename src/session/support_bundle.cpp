#include "session/support_bundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <filesystem>
#include <memory>

#include "base/atomic_file.h"
#include "base/version.h"
#include "model/printable.h"
#include "session/session.h"
#include "session/state_files.h"

#ifndef ZR80_QT_VERSION
#error "ZR80_QT_VERSION comes from the build description"
#endif

namespace zr80 {
namespace {

// How much of the log goes into a bundle.
constexpr std::size_t kLogLines = 5000;
constexpr std::size_t kLogBytes = std::size_t{512} * 1024;

std::string unameText() {
    struct utsname u {};
    if (::uname(&u) != 0) return "unbekannt";
    return std::string(u.sysname) + " " + u.release + " " + u.version + " " + u.machine;
}

std::string orUnknown(const std::string& s) {
    return s.empty() ? std::string("unbekannt") : s;
}

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

la_ssize_t appendToString(archive*, void* target, const void* buffer, size_t size) {
    static_cast<std::string*>(target)->append(static_cast<const char*>(buffer), size);
    return static_cast<la_ssize_t>(size);
}

}  // namespace

const char* builtQtVersion() {
    return ZR80_QT_VERSION;
}

std::string connectionReportText(Session& session) {
    const std::string report = formatConnectionReport(session.checkConnection());
    return "Statusleiste: " + session.statusView().device.usbCaption + "\n" + report;
}

std::vector<BundleEntry> supportBundleEntries(const SupportBundleRequest& request,
                                              std::vector<std::string>& notes, WallClock now) {
    std::vector<BundleEntry> entries;
    std::string error;

    std::string osRelease;
    if (!readWholeFile("/etc/os-release", osRelease, error, 64 * 1024)) {
        notes.push_back("/etc/os-release: " + error);
        osRelease.clear();
    }

    std::string contents =
        "info.txt         diese Übersicht\n"
        "os-release.txt   /etc/os-release\n"
        "connection.txt   die Verbindung zum Gerät\n"
        "zr80-config.log  die letzten Zeilen des Protokolls\n";
    std::vector<BundleEntry> customer;
    if (request.withConfiguration) {
        for (const std::string& file : keptTraceFiles(request.facts.stateDirectory)) {
            std::string text;
            if (readWholeFile(file, text, error))
                customer.push_back(
                    {"traces/" + std::filesystem::path(file).filename().string(), text});
            else
                notes.push_back(error);
        }
        contents += "traces/          die Übertragungen der letzten " +
                    std::to_string(KeptTraces::kKeep) + " Sitzungen mit einem Gerät (" +
                    std::to_string(customer.size()) + " Dateien)\n";
        if (!request.configurationFile.empty()) {
            std::string text;
            const std::string name =
                std::filesystem::path(request.configurationFile).filename().string();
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
    std::string out;
    const std::unique_ptr<archive, ArchiveDeleter> a(archive_write_new());
    const auto failed = [&](const char* what) {
        error = std::string(what) + ": " +
                (archive_error_string(a.get()) ? archive_error_string(a.get()) : "libarchive");
        return std::string();
    };
    if (!a) {
        error = "libarchive: kein Speicher";
        return {};
    }
    if (archive_write_add_filter_gzip(a.get()) != ARCHIVE_OK ||
        archive_write_set_format_pax_restricted(a.get()) != ARCHIVE_OK)
        return failed("Archivformat");
    // No padding of the last block beyond what tar needs.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open(a.get(), &out, nullptr, appendToString, nullptr) != ARCHIVE_OK)
        return failed("Archiv");
    for (const BundleEntry& e : entries) {
        const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), (top + "/" + e.name).c_str());
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.content.size()));
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        archive_entry_set_mtime(entry.get(), mtime, 0);
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) return failed(e.name.c_str());
        if (!e.content.empty() && archive_write_data(a.get(), e.content.data(), e.content.size()) !=
                                      static_cast<la_ssize_t>(e.content.size()))
            return failed(e.name.c_str());
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK) return failed("Archiv");
    return out;
}

std::string writeSupportBundle(const std::string& out, const SupportBundleRequest& request,
                               bool overwrite, std::vector<std::string>& notes, WallClock now) {
    struct stat st {};
    if (!overwrite && ::lstat(out.c_str(), &st) == 0)
        return "\"" + out + "\" gibt es schon; es wird nicht überschrieben";
    const std::time_t t = now();
    const std::vector<BundleEntry> entries =
        supportBundleEntries(request, notes, [t] { return t; });
    std::string top = "zr80-support_" + stampText(t);
    for (char& c : top)
        if (c == ' ')
            c = '_';
        else if (c == ':')
            c = '-';
    std::string error;
    const std::string bytes = supportBundleArchive(entries, top, t, error);
    if (!error.empty()) return error;
    return writeFileAtomically(out, bytes);
}

}  // namespace zr80
