/*
 * Locates the folder for state kept between runs and keeps the log file and one trace per device
 * session there. An empty folder string means that no place was found, and the path functions pass
 * it on as empty. FileLog sends each entry to the visible log first and then to the file.
 * KeptTraces opens its file on the first record() call and prunes older traces after the first
 * successful write; keptTraceFiles() lists what is left, using the same folder scan.
 */
#include "session/state_files.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "base/utf8_path.h"
#include "base/xdg_dirs.h"
#include "hid/report_trace.h"
#include "model/printable.h"

namespace zr80 {
namespace {

// Becomes part of the trace name, so two processes that begin a session in the same second use
// different files.
int processId() {
#ifdef _WIN32
    return ::_getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

constexpr const char* kTraceExtension = ".trace";

long long steadyMs() {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

// The session traces in `folder` (without their rotated parts), by name,
// which is by time.
std::vector<std::string> traceNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that is missing or cannot be opened sets ec and gives an empty list instead of an
    // exception.
    for (std::filesystem::directory_iterator it(pathFromUtf8(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = utf8FromPath(it->path().filename());
        if (name.size() > std::string_view(kTraceExtension).size() &&
            name.ends_with(kTraceExtension) && it->is_regular_file(ec))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

#ifdef _WIN32
std::string stateDirectory(const char* localAppData) {
    const std::filesystem::path base = localAppDataDirectory(localAppData);
    return base.empty() ? std::string() : utf8FromPath(base / "zr80-config");
}

std::string stateDirectoryFromEnvironment() {
    const std::optional<std::string> base = localAppDataFromEnvironment();
    return stateDirectory(base ? base->c_str() : nullptr);
}
#else
std::string stateDirectory(const char* xdgStateHome, const char* home) {
    const std::filesystem::path base = xdgBaseDirectory(xdgStateHome, home, ".local/state");
    return base.empty() ? std::string() : (base / "zr80-config").string();
}

std::string stateDirectoryFromEnvironment() {
    return stateDirectory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}
#endif

std::string keptTracesDirectory(const std::string& stateDir) {
    // Without this, an empty state folder would turn into the relative path "traces" in the
    // working directory.
    if (stateDir.empty()) return {};
    return utf8FromPath(pathFromUtf8(stateDir) / "traces");
}

std::string logFileFailureText(const std::string& why) {
    return "!!! Die Protokolldatei kann nicht geschrieben werden (" + why +
           "); es wird ohne sie weitergearbeitet";
}

// The failure callback goes to shown_ directly and not through info(), so the notice is not
// appended to the file that just failed. shown_ is declared before file_, so the reference is
// bound before file_ is constructed.
FileLog::FileLog(InfoLog& shown, const std::string& stateDir, WallClock now)
    : shown_(shown),
      file_(
          stateDir, [this](const std::string& why) { shown_.info(logFileFailureText(why), true); },
          std::move(now)) {}

void FileLog::info(const std::string& message, bool withTime) {
    shown_.info(message, withTime);
    file_.append(printableText(message));
}

KeptTraces::KeptTraces(const std::string& stateDir, FileFailure failed, WallClock now)
    : folder_(keptTracesDirectory(stateDir)), failed_(std::move(failed)), now_(std::move(now)) {}

void KeptTraces::record(char direction, const std::uint8_t* report, std::size_t size) {
    if (!file_) {
        // Blanks become '_' and colons, which Windows does not allow in file names, are dropped: a
        // stamp ending in 10:20:30 in process 4711 gives a name ending in _102030_4711.trace.
        std::string name = stampText(now_());
        std::replace(name.begin(), name.end(), ' ', '_');
        name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
        name += "_" + std::to_string(processId()) + kTraceExtension;
        file_ = std::make_unique<RotatingFile>(folder_, name, kCap, failed_);
        // Trace times count from here on the steady clock, so setting the wall clock during a
        // session does not shift them.
        startMs_ = steadyMs();
        fresh_ = true;
    }
    const bool written =
        file_->append(ReportTrace::line(steadyMs() - startMs_, direction, report, size) + "\n");
    // A failed first write leaves fresh_ set, so old traces stay until a report of this session
    // has been written.
    if (written && fresh_) {
        // Begun: now the oldest beyond the last kKeep go, with their parts.
        fresh_ = false;
        const std::vector<std::string> names = traceNames(folder_);
        // Adding on the left avoids the unsigned wrap of names.size() - kKeep: with 3 names 0 + 5
        // < 3 is false at once, with 7 names the indices 0 and 1 go.
        for (std::size_t k = 0; k + kKeep < names.size(); ++k) {
            std::error_code ec;
            const std::filesystem::path old = pathFromUtf8(folder_) / pathFromUtf8(names[k]);
            std::filesystem::remove(old, ec);
            std::filesystem::remove(pathFromUtf8(utf8FromPath(old) + ".1"), ec);
        }
    }
}

std::vector<std::string> keptTraceFiles(const std::string& stateDir) {
    const std::string folder = keptTracesDirectory(stateDir);
    std::vector<std::string> files;
    if (folder.empty()) return files;
    for (const std::string& name : traceNames(folder)) {
        const std::filesystem::path p = pathFromUtf8(folder) / pathFromUtf8(name);
        std::error_code ec;
        // The .1 part holds the earlier reports of its session, so listing it first keeps the
        // reports in time order.
        if (std::filesystem::is_regular_file(pathFromUtf8(utf8FromPath(p) + ".1"), ec))
            files.push_back(utf8FromPath(p) + ".1");
        files.push_back(utf8FromPath(p));
    }
    return files;
}

}  // namespace zr80
