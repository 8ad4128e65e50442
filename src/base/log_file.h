#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/atomic_file.h"

namespace zr80 {

// Where a file that is only ever appended to tells that it cannot be written.
using FileFailure = std::function<void(const std::string& why)>;

// A file that text is only appended to, bounded in size: when an append
// would take it past `capBytes`, the file is renamed to NAME.1 (replacing
// the one before) and a new NAME begins, so that at most about twice the cap
// is kept. Each append opens the file anew, so that several programs can
// append to the same file, each rotating it in turn.
//
// An append never fails its caller: when the file cannot be written, the
// reason goes to `failed` once and the text is dropped. Later appends try
// again (the disk may have room again), silently. The folder is one of the
// tool's own (see makePrivateFolder()): created when missing, for this user
// only (on Windows, it gets what its parent gives: the user's own
// application data), and never used when it is someone else's. On Windows, the file is opened
// for appending only and shared for reading, writing and deleting, so that
// the appends of several programs each land whole at its end and any of
// them may rename it while the others hold it open.
class RotatingFile {
  public:
    RotatingFile(std::string folder, std::string name, std::uint64_t capBytes, FileFailure failed,
                 const FileOps& ops = systemFileOps());

    // True when the text was written.
    bool append(const std::string& text);

    const std::string& path() const { return path_; }
    std::string rotatedPath() const { return path_ + ".1"; }
    // True once an append failed.
    bool failedOnce() const { return told_; }

  private:
    bool tryAppend(const std::string& text, std::string& why);

    std::string folder_;
    std::string path_;
    std::uint64_t cap_;
    FileFailure failed_;
    const FileOps& ops_;
    bool told_ = false;
};

// The wall clock of a log: seconds since the epoch.
using WallClock = std::function<std::time_t()>;
std::time_t systemWallClock();

// "2026-12-16 04:19:37": `t` in local time.
std::string stampText(std::time_t t);

// The program's log file: every line of a message with date and time in
// front ("2026-12-16 04:19:37 text"), in FOLDER/zr80-config.log, rotated at
// kCap (1 MiB) to zr80-config.log.1.
class LogFile {
  public:
    static constexpr const char* kFileName = "zr80-config.log";
    static constexpr std::uint64_t kCap = std::uint64_t{1024} * 1024;

    LogFile(const std::string& folder, FileFailure failed, WallClock now = systemWallClock,
            std::uint64_t capBytes = kCap, const FileOps& ops = systemFileOps());

    // Appends the lines of `message`; control characters are the caller's
    // to escape. Never fails the caller (see RotatingFile).
    void append(const std::string& message);

    const std::string& path() const { return file_.path(); }
    std::string rotatedPath() const { return file_.rotatedPath(); }

  private:
    RotatingFile file_;
    WallClock now_;
};

// The last `maxLines` lines of the log in `folder` (from zr80-config.log.1
// too when zr80-config.log has fewer), at most `maxBytes` of them, each with
// its end. Empty when there is no log.
std::string lastLogLines(const std::string& folder, std::size_t maxLines, std::size_t maxBytes);

}  // namespace zr80
