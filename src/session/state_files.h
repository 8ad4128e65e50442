#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/log_file.h"
#include "base/ports.h"

namespace zr80 {

// Where the tool keeps what it notes for itself across runs (the log file,
// the traces of the last device sessions):
// $XDG_STATE_HOME/zr80-config, else ~/.local/state/zr80-config. Empty when
// neither variable names a folder.
// Windows: %LOCALAPPDATA%\zr80-config (ZR80_LOCALAPPDATA takes the place of
// LOCALAPPDATA when set, base/xdg_dirs.h); empty when it names no folder.
#ifdef _WIN32
std::string stateDirectory(const char* localAppData);
#else
std::string stateDirectory(const char* xdgStateHome, const char* home);
#endif
std::string stateDirectoryFromEnvironment();

// The traces of the last device sessions: the folder below the state folder.
std::string keptTracesDirectory(const std::string& stateDir);

// The log as the operator sees it, and every entry also in the log file
// with date and time. Control characters are escaped in the file as on the
// screen. The log file never fails an entry: when it cannot be written, that
// is said once in `shown`; later entries try again without a word.
class FileLog : public InfoLog {
  public:
    FileLog(InfoLog& shown, const std::string& stateDir, WallClock now = systemWallClock);
    void info(const std::string& message, bool withTime) override;
    const std::string& path() const { return file_.path(); }

  private:
    InfoLog& shown_;
    LogFile file_;
};

// The text of the line that says the log file cannot be written.
std::string logFileFailureText(const std::string& why);

// Every report of one device session, kept in the state folder as
// traces/YYYY-MM-DD_HHMMSS_PID.trace in the format of --trace (each at most
// kCap, rotated once as the log file is). The file is begun with the first
// report; then the traces beyond the last kKeep sessions are removed. They
// carry configuration and calibration data: the folder is this user's only.
//
// A session's traces are never removed while its program runs, whichever
// program prunes: from its first report to its end the session holds
// NAME.trace.lock beside them (on Linux a shared flock(), on Windows open
// without leave to delete it). Pruning takes that file first (an exclusive
// flock() without waiting; on Windows by deleting it) and keeps a session
// whose file it cannot take; so more than kKeep may stay until their
// programs end. At its end a session removes its own lock file.
class KeptTraces {
  public:
    static constexpr std::size_t kKeep = 5;
    static constexpr std::uint64_t kCap = std::uint64_t{2} * 1024 * 1024;

    KeptTraces(const std::string& stateDir, FileFailure failed, WallClock now = systemWallClock);
    ~KeptTraces();
    KeptTraces(const KeptTraces&) = delete;
    KeptTraces& operator=(const KeptTraces&) = delete;

    void record(char direction, const std::uint8_t* report, std::size_t size);
    // The file of this session; empty before the first report.
    std::string path() const { return file_ ? file_->path() : std::string(); }

    // The lock file beside the trace `tracePath`.
    static std::string lockPath(const std::string& tracePath) { return tracePath + ".lock"; }

  private:
    class InUse;

    std::string folder_;
    FileFailure failed_;
    WallClock now_;
    std::unique_ptr<RotatingFile> file_;
    std::unique_ptr<InUse> inUse_;
    long long startMs_ = 0;
    bool fresh_ = false;  // nothing of this session is written yet
};

// The kept traces in `stateDir`, oldest first (each file's rotated part
// before it).
std::vector<std::string> keptTraceFiles(const std::string& stateDir);

}  // namespace zr80
