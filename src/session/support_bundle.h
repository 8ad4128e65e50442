#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/log_file.h"
#include "session/tar_gz.h"

namespace zr80 {

class Session;

// What a face knows that the core does not, for the support bundle.
struct SupportFacts {
    std::string program;         // "zr80ctl" or "zr80-config"
    std::string hidapiVersion;   // of the HID library in use; empty: unknown
    std::string stateDirectory;  // the log file and the kept traces; empty: none
    std::string homeDirectory;   // the user's own folder; empty: none known
};

// The user's own folder as the environment names it (HOME; on Windows
// USERPROFILE); empty when it names no absolute path.
std::string homeDirectoryFromEnvironment();

// The text of the connection check that goes into the bundle as
// connection.txt; the faces give connectionReportText().
using ConnectionReportText = std::function<std::string()>;

// The status bar's device panel, then the connection check's report
// ("Verbindung prüfen", `zr80ctl doctor`).
std::string connectionReportText(Session& session);

struct SupportBundleRequest {
    SupportFacts facts;
    std::string connectionReport;
    // Also the kept traces of the last device sessions and the configuration
    // file: these carry the customer's configuration and calibration data.
    bool withConfiguration = false;
    std::string configurationFile;  // empty: none is open or named
};

// One file of the bundle: its name below the bundle's folder, its content.
using BundleEntry = TarFile;

// What a bundle holds of the customer's, for the line that says it was made.
struct SupportBundleHeld {
    bool withConfiguration = false;  // asked for
    std::string configuration;       // the configuration file's name in it; empty: none
    std::size_t traceFiles = 0;      // files below traces/
};

// The bundle's files: info.txt (versions of tool, Qt, hidapi and system,
// what the bundle holds and leaves out), os-release.txt (Linux; on Windows
// the version line of info.txt names the system), connection.txt,
// zr80-config.log (the last lines); with the configuration also traces/ and
// config/. What could not be read is named in info.txt and in `notes`.
// Without the configuration no text of the bundle names the user's own
// folder or a configuration or firmware file (see withoutPersonalNames).
std::vector<BundleEntry> supportBundleEntries(const SupportBundleRequest& request,
                                              std::vector<std::string>& notes,
                                              WallClock now = systemWallClock,
                                              SupportBundleHeld* held = nullptr);

// `text` with every path or name of a .hth or .hhx file (any case) as
// "<Datei>.hth" / "<Datei>.hhx", folders included, and then the folder
// `home` (not one that only begins like it) as "~". A name runs back from
// its ending to an opening double quote when it stands in quotes, else to
// the blank, tab, quote, '=', '(' or '<' before it or the start of the line.
// On Windows `home` is matched whatever its case and with either slash.
std::string withoutPersonalNames(const std::string& text, const std::string& home);

// What the bundle holds of the customer's, as the end of the line that says
// it was written: "" without the configuration, else for instance
// " (mit der Konfigurationsdatei \"anlage.hth\" und den Übertragungen)".
std::string supportBundleHeldText(const SupportBundleHeld& held);

// The version of Qt the programs were built with ("6.4.2"), or empty when
// the build had no Qt.
const char* builtQtVersion();

// The entries as a gzip-compressed tar archive in memory, each below the
// folder `top`; empty and `error` set when the archive cannot be made.
std::string supportBundleArchive(const std::vector<BundleEntry>& entries, const std::string& top,
                                 std::time_t mtime, std::string& error);

// Writes the bundle to `out` (temporary file and rename, as every file of
// the tool); an existing `out` is refused unless `overwrite`. Returns what
// went wrong, empty on success; what the bundle lacks goes to `notes`, what
// it holds of the customer's to `held` when given.
std::string writeSupportBundle(const std::string& out, const SupportBundleRequest& request,
                               bool overwrite, std::vector<std::string>& notes,
                               WallClock now = systemWallClock, SupportBundleHeld* held = nullptr);

}  // namespace zr80
