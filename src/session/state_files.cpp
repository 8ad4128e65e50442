#include "session/state_files.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

#ifdef _WIN32
// Removes the lock file of a session whose program has ended; false while
// a program holds it open (it shares it for anything but deleting).
bool takeLockFile(const std::string& lock) {
    std::wstring name;
    try {
        name = windowsSystemPath(pathFromUtf8(lock));
    } catch (const std::system_error&) {
        return false;
    }
    if (::DeleteFileW(name.c_str())) return true;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}
#endif

// Removes the session `name` in `folder` (its trace, the rotated part, its
// lock file) unless its program still runs. A session without a lock file
// was kept by a program that has ended.
void removeEndedSession(const std::string& folder, const std::string& name) {
    std::error_code ec;
    const std::string trace = utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(name));
    const std::string lock = KeptTraces::lockPath(trace);
#ifdef _WIN32
    if (!takeLockFile(lock)) return;
#else
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0 && errno != ENOENT) return;  // cannot tell: kept
    if (fd >= 0) {
        int rc = 0;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            ::close(fd);
            return;  // in use, or cannot tell: kept
        }
    }
#endif
    std::filesystem::remove(pathFromUtf8(trace), ec);
    std::filesystem::remove(pathFromUtf8(trace + ".1"), ec);
#ifndef _WIN32
    // Removed while held: a program that opened it meanwhile finds its lock
    // file gone once it has the lock, and makes a new one.
    if (fd >= 0) {
        ::unlink(lock.c_str());
        ::close(fd);
    }
#endif
}

}  // namespace

// The lock file a session holds while its program runs.
class KeptTraces::InUse {
  public:
    // Holds the lock file `path`; nullptr when it cannot be made (its folder
    // is missing, or the system refuses).
    static std::unique_ptr<InUse> hold(const std::string& path);
    ~InUse();
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

  private:
#ifdef _WIN32
    InUse(std::string path, HANDLE handle) : path_(std::move(path)), handle_(handle) {}
    std::string path_;
    HANDLE handle_;
#else
    InUse(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_;
#endif
};

#ifdef _WIN32
std::unique_ptr<KeptTraces::InUse> KeptTraces::InUse::hold(const std::string& path) {
    std::wstring name;
    try {
        name = windowsSystemPath(pathFromUtf8(path));
    } catch (const std::system_error&) {
        return nullptr;
    }
    // Shared for reading and writing, not for deleting: pruning cannot
    // delete it while it is open.
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<InUse>(new InUse(path, h));
}

KeptTraces::InUse::~InUse() {
    ::CloseHandle(handle_);
    takeLockFile(path_);  // kept while another session of this name holds it
}
#else
std::unique_ptr<KeptTraces::InUse> KeptTraces::InUse::hold(const std::string& path) {
    // A pruning that holds it for the moment it removes an ended session of
    // the same name is waited for; its removal is seen and the file made
    // anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0) return nullptr;
        int rc = 0;
        while ((rc = ::flock(fd, LOCK_SH)) != 0 && errno == EINTR) {
        }
        struct stat st {};
        if (rc == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return std::unique_ptr<InUse>(new InUse(path, fd));
        ::close(fd);
        if (rc != 0) return nullptr;
    }
    return nullptr;
}

KeptTraces::InUse::~InUse() {
    // Removed only when no other session of this name holds it too.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
    ::close(fd_);
}
#endif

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

KeptTraces::~KeptTraces() = default;

void KeptTraces::record(char direction, const std::uint8_t* report, std::size_t size) {
    if (!file_) {
        std::string name = stampText(now_());
        std::replace(name.begin(), name.end(), ' ', '_');
        name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
        name += "_" + std::to_string(processId()) + kTraceExtension;
        file_ = std::make_unique<RotatingFile>(folder_, name, kCap, failed_);
        startMs_ = steadyMs();
        fresh_ = true;
        // Held before the first line when the folder is there already, so
        // that no pruning sees the trace unheld.
        inUse_ = InUse::hold(lockPath(file_->path()));
    }
    const bool written =
        file_->append(ReportTrace::line(steadyMs() - startMs_, direction, report, size) + "\n");
    if (written && fresh_) {
        fresh_ = false;
        if (!inUse_) inUse_ = InUse::hold(lockPath(file_->path()));  // the folder is new
        // Begun: now the oldest beyond the last kKeep go, with their parts,
        // unless their programs still run.
        const std::vector<std::string> names = traceNames(folder_);
        for (std::size_t k = 0; k + kKeep < names.size(); ++k)
            removeEndedSession(folder_, names[k]);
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
