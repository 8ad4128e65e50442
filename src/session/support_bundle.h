#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/log_file.h"

namespace zr80 {

class Session;

// What a face knows that the core does not, for the support bundle.
struct SupportFacts {
    std::string program;         // "zr80ctl" or "zr80-config"
    std::string hidapiVersion;   // of the HID library in use; empty: unknown
    std::string stateDirectory;  // the log file and the kept traces; empty: none
};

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

// One file of the bundle.
struct BundleEntry {
    std::string name;  // below the bundle's folder
    std::string content;
};

// The bundle's files: info.txt (versions of tool, Qt, hidapi and system,
// what the bundle holds), os-release.txt, connection.txt, zr80-config.log
// (the last lines); with the configuration also traces/ and config/. What
// could not be read is named in info.txt and in `notes`.
std::vector<BundleEntry> supportBundleEntries(const SupportBundleRequest& request,
                                              std::vector<std::string>& notes,
                                              WallClock now = systemWallClock);

// The version of Qt the programs were built with ("6.4.2"), or empty when
// the build had no Qt.
const char* builtQtVersion();

// The entries as a gzip-compressed tar archive in memory, each below the
// folder `top`; empty and `error` set when the archive cannot be made.
std::string supportBundleArchive(const std::vector<BundleEntry>& entries, const std::string& top,
                                 std::time_t mtime, std::string& error);

// Writes the bundle to `out` (temporary file and rename, as every file of
// the tool); an existing `out` is refused unless `overwrite`. Returns what
// went wrong, empty on success; what the bundle lacks goes to `notes`.
std::string writeSupportBundle(const std::string& out, const SupportBundleRequest& request,
                               bool overwrite, std::vector<std::string>& notes,
                               WallClock now = systemWallClock);

}  // namespace zr80
