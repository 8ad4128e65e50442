#include "base/atomic_file.h"

#include "base/shared_folder.h"
#include "base/text_lines.h"
#include "base/utf8_path.h"

#include <cctype>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#else
#include <windows.h>

#include <random>
#include <system_error>
#include <vector>

#endif

namespace zr80 {
namespace fs = std::filesystem;

std::uint64_t fnv1a64(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string temporaryNamePrefix(std::string_view fileName) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string prefix = ".zr80-0123456789abcdef.";
    std::uint64_t hash = fnv1a64(fileName);
    for (std::size_t i = 0; i < 16; ++i) {
        prefix[6 + 15 - i] = kHex[hash & 0xf];
        hash >>= 4;
    }
    return prefix;
}

namespace {

// "16 MiB", "64 KiB" or "100 bytes".
std::string sizeText(std::uint64_t n) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = kKiB * kKiB;
    if (n >= kMiB && n % kMiB == 0) return std::to_string(n / kMiB) + " MiB";
    if (n >= kKiB && n % kKiB == 0) return std::to_string(n / kKiB) + " KiB";
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

std::string tooLargeText(const std::string& path, std::uint64_t maxSize) {
    return path + " is larger than " + sizeText(maxSize);
}

constexpr std::size_t kChunkSize = 64 * 1024;
// Between the prefix and the random letters of a backup's name.
constexpr char kBackupInfix[] = "bak.";
constexpr int kRandomLetters = 6;
// A temporary file younger than this is never taken as left behind: another
// process may be saving the same file just now.
constexpr int kStaleAfterSeconds = 60;
// Without the process's start time, a temporary file must be this old.
constexpr int kStaleWithoutStartSeconds = 3600;

bool isTemporaryName(std::string_view name, const std::string& prefix) {
    if (name.size() != prefix.size() + kRandomLetters || name.substr(0, prefix.size()) != prefix)
        return false;
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
}

enum class ReadEnd { complete, tooLarge, failed };

// Reads into `data` until the end, never more than maxSize + 1 bytes, from
// `readSome(buffer, size)`: the bytes it read, 0 at the end, nothing after a
// failure (which it has said). Within the room `data` holds already (a
// regular file's size and the one byte that finds its end) the buffer never
// moves.
template <class ReadSome>
ReadEnd readAll(std::string& data, std::uint64_t maxSize, ReadSome readSome) {
    const std::uint64_t cap = maxSize < UINT64_MAX ? maxSize + 1 : maxSize;
    std::size_t total = 0;
    for (;;) {
        if (total >= cap) return ReadEnd::tooLarge;
        const std::uint64_t room =
            data.capacity() > total ? data.capacity() - total : std::uint64_t{kChunkSize};
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>({kChunkSize, room, cap - total}));
        if (data.size() < total + want) data.resize(total + want);
        const std::optional<std::size_t> n = readSome(data.data() + total, want);
        if (!n) return ReadEnd::failed;
        if (*n == 0) break;
        total += *n;
    }
    data.resize(total);
    return ReadEnd::complete;
}

}  // namespace

std::string writeFileAtomically(const std::string& path, const std::string& content) {
    return writeFileSafely(path, content).error;
}

#ifndef _WIN32
namespace {

std::string errnoText(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

// umask can only be read by setting it; put it straight back.
mode_t currentUmask() {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// Closes its file descriptor through `ops` unless closed before.
class FileHandle {
  public:
    FileHandle(const FileOps& ops, int fd) : ops_(ops), fd_(fd) {}
    ~FileHandle() { discard(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int fd() const { return fd_; }
    // Closes the file; returns 0 or the errno of close().
    int close() {
        const int fd = std::exchange(fd_, -1);
        return ops_.close(fd) == 0 ? 0 : errno;
    }
    // Closes the file, if still open, ignoring failures.
    void discard() {
        if (fd_ >= 0) ops_.close(std::exchange(fd_, -1));
    }

  private:
    const FileOps& ops_;
    int fd_;
};

// Writes all of `size` bytes; returns 0 or an errno.
int writeAll(const FileOps& ops, int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ops.write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // No progress: do not loop for ever.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Copies everything from `from` (at its position) to `to`; returns 0 or an errno.
int copyAll(const FileOps& ops, int from, int to) {
    std::string buffer(kChunkSize, '\0');
    for (;;) {
        const ssize_t n = ops.read(from, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (const int err = writeAll(ops, to, buffer.data(), static_cast<std::size_t>(n)))
            return err;
    }
}

// Makes changes to the entries of a folder durable; failures are ignored, as
// the change itself is done by then.
void syncFolder(const FileOps& ops, const fs::path& dir) {
    const int fd = ops.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    ops.fsync(fd);
    ops.close(fd);
}

double seconds(const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// When this process started, in seconds since the epoch, if known: field 22
// of /proc/self/stat is the start in clock ticks since boot.
std::optional<double> processStartTime() {
#ifdef __linux__
    std::ifstream in("/proc/self/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // The command name (field 2) is in parentheses and may hold anything.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field)) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long ticks = std::strtoull(field.c_str(), &end, 10);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (errno != 0 || end == field.c_str() || *end != '\0' || ticksPerSecond <= 0)
        return std::nullopt;
    timespec sinceBoot{};
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0 ||
        ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return std::nullopt;
    const double age =
        seconds(sinceBoot) - static_cast<double>(ticks) / static_cast<double>(ticksPerSecond);
    if (age < 0) return std::nullopt;
    return seconds(now) - age;
#else
    return std::nullopt;
#endif
}

// Removes temporary files of earlier saves of the same target that were
// killed before they could remove them (see writeFileSafely()).
void removeStaleTemporaries(const FileOps& ops, const fs::path& dir, const std::string& prefix) {
    timespec nowSpec{};
    if (::clock_gettime(CLOCK_REALTIME, &nowSpec) != 0) return;
    const double now = seconds(nowSpec);
    const std::optional<double> start = processStartTime();
    const double before =
        start ? std::min(*start, now - kStaleAfterSeconds) : now - kStaleWithoutStartSeconds;

    std::vector<std::string> names;
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder))
        if (isTemporaryName(entry->d_name, prefix)) names.emplace_back(entry->d_name);
    ::closedir(folder);

    for (const std::string& name : names) {
        const std::string file = (dir / name).string();
        struct stat st {};
        if (ops.lstat(file.c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (seconds(st.st_mtim) < before) ops.unlink(file.c_str());
    }
}

// The file a save of `path` must write: `path` itself, or where its chain of
// symbolic links ends. `exists` tells whether it exists, and `st` is its lstat.
struct SaveTarget {
    std::string path;
    bool exists = false;
    struct stat st {};
};

std::string resolveTarget(const FileOps& ops, const std::string& path, SaveTarget& target) {
    WalkedPath walked;
    if (const int err = walkForWriting(ops, path, walked))
        return errnoText("cannot save " + path, err);
    if (walked.refusal) return "cannot save " + path + ": " + refusalText(walked.refusal);
    target.path = std::move(walked.path);
    target.exists = walked.exists;
    target.st = walked.st;
    return {};
}

std::string idsText(const struct stat& st) {
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
}

// The usual case: a temporary file renamed over the target.
FileWriteResult replaceFile(const FileOps& ops, const std::string& path, const SaveTarget& target,
                            const fs::path& dir, const std::string& prefix,
                            const std::string& content) {
    FileWriteResult result;
    std::string tmp = (dir / (prefix + "XXXXXX")).string();
    FileHandle file(ops, ops.mkstemp(tmp.data()));
    if (file.fd() < 0) {
        result.error = errnoText("cannot create a file in " + dir.string(), errno);
        return result;
    }
    const auto fail = [&](const std::string& what, int err) {
        file.discard();
        ops.unlink(tmp.c_str());
        return FileWriteResult{errnoText(what, err), {}};
    };

    if (target.exists) {
        // A replaced file keeps its owner and group where the process may set
        // them (before the permissions: a change of owner clears set-id bits).
        const struct stat& old = target.st;
        struct stat now {};
        if (ops.fstat(file.fd(), &now) != 0) return fail("cannot write " + path, errno);
        if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
            ops.fchown(file.fd(), old.st_uid, old.st_gid) != 0) {
            const int err = errno;
            if (err != EPERM && err != EINVAL)
                return fail("cannot keep the owner and group of " + path, err);
            // An owner may still be able to keep the group.
            if (now.st_gid != old.st_gid) ops.fchown(file.fd(), static_cast<uid_t>(-1), old.st_gid);
            struct stat after = now;
            if (ops.fstat(file.fd(), &after) != 0) after = now;
            result.warning = path + ": owner and group could not be kept (" + idsText(old) +
                             " → now " + idsText(after) + "): " + std::strerror(err);
        }
    }
    // A replaced file keeps its permissions; a new one gets the usual ones.
    const mode_t mode = target.exists ? (target.st.st_mode & 07777) : (0666 & ~currentUmask());
    if (ops.fchmod(file.fd(), mode) != 0)
        return fail("cannot set the permissions of " + path, errno);
    if (const int err = writeAll(ops, file.fd(), content.data(), content.size()))
        return fail("cannot write " + path, err);
    if (ops.fsync(file.fd()) != 0) return fail("cannot write " + path, errno);
    if (const int err = file.close()) return fail("cannot write " + path, err);
    if (ops.rename(tmp.c_str(), target.path.c_str()) != 0)
        return fail("cannot replace " + path, errno);
    syncFolder(ops, dir);
    return result;
}

// Copies the backup back into the target; true when that fully succeeded.
bool restoreFromBackup(const FileOps& ops, const std::string& backup, const std::string& target) {
    FileHandle from(ops, ops.open(backup.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (from.fd() < 0) return false;
    FileHandle to(
        ops, ops.open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0));
    if (to.fd() < 0) return false;
    return copyAll(ops, from.fd(), to.fd()) == 0 && ops.fsync(to.fd()) == 0 && to.close() == 0;
}

// A file with several hard links: overwritten in place, so that all its names
// keep showing the same file, with a backup of the old content meanwhile.
FileWriteResult writeInPlace(const FileOps& ops, const std::string& path, const SaveTarget& target,
                             const fs::path& dir, const std::string& prefix,
                             const std::string& content) {
    FileWriteResult result;
    // Opened for writing first, so that a file that may not be written is
    // found out before anything else is done.
    FileHandle out(ops,
                   ops.open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0));
    if (out.fd() < 0) {
        result.error = errnoText("cannot write " + path, errno);
        return result;
    }
    std::string backup = (dir / (prefix + kBackupInfix + "XXXXXX")).string();
    {
        FileHandle in(
            ops, ops.open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0));
        if (in.fd() < 0) {
            result.error = errnoText("cannot read " + path, errno);
            return result;
        }
        FileHandle copy(ops, ops.mkstemp(backup.data()));
        if (copy.fd() < 0) {
            result.error = errnoText("cannot create a file in " + dir.string(), errno);
            return result;
        }
        int err = copyAll(ops, in.fd(), copy.fd());
        if (err == 0 && ops.fsync(copy.fd()) != 0) err = errno;
        if (err == 0) err = copy.close();
        if (err != 0) {
            copy.discard();
            ops.unlink(backup.c_str());
            result.error = errnoText("cannot back up " + path + " to " + backup, err);
            return result;
        }
    }
    syncFolder(ops, dir);

    int err = ops.ftruncate(out.fd(), 0) == 0 ? 0 : errno;
    if (err == 0) err = writeAll(ops, out.fd(), content.data(), content.size());
    if (err == 0 && ops.fsync(out.fd()) != 0) err = errno;
    if (err == 0) err = out.close();
    if (err == 0) {
        ops.unlink(backup.c_str());
        return result;
    }
    out.discard();
    result.error = errnoText("cannot write " + path, err);
    if (restoreFromBackup(ops, backup, target.path)) {
        ops.unlink(backup.c_str());
        result.error += "; the old content was put back";
    } else {
        result.error += "; the old content is kept in " + backup;
    }
    return result;
}

}  // namespace

const FileOps& systemFileOps() {
    static const FileOps ops{
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        [](char* pattern) { return ::mkstemp(pattern); },
        [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); },
        [](int fd, const void* buffer, std::size_t size) { return ::write(fd, buffer, size); },
        [](int fd) { return ::fsync(fd); },
        [](int fd) { return ::close(fd); },
        [](int fd, struct stat* st) { return ::fstat(fd, st); },
        [](const char* path, struct stat* st) { return ::lstat(path, st); },
        [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
        [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
        [](int fd, off_t length) { return ::ftruncate(fd, length); },
        [](const char* from, const char* to) { return ::rename(from, to); },
        [](const char* path) { return ::unlink(path); },
        [](const char* path, char* buffer, std::size_t size) {
            return ::readlink(path, buffer, size);
        },
    };
    return ops;
}

FileWriteResult writeFileSafely(const std::string& path, const std::string& content,
                                const FileOps& ops) {
    SaveTarget target;
    if (std::string error = resolveTarget(ops, path, target); !error.empty())
        return {std::move(error), {}};
    if (target.exists && S_ISDIR(target.st.st_mode))
        return {"cannot save " + path + ": it is a folder", {}};
    if (target.exists && !S_ISREG(target.st.st_mode))
        return {"cannot save " + path + ": it is not a regular file", {}};
    // A file without any write permission bit is kept from changes on
    // purpose; the rename below would replace it all the same, and root may
    // write anything, so the bits decide.
    if (target.exists && (target.st.st_mode & 0222) == 0)
        return {"cannot save " + path + ": the file is read-only (it has no write permission)", {}};

    const fs::path finalPath(target.path);
    const fs::path dir = finalPath.has_parent_path() ? finalPath.parent_path() : fs::path(".");
    const std::string prefix = temporaryNamePrefix(finalPath.filename().string());
    removeStaleTemporaries(ops, dir, prefix);
    if (target.exists && target.st.st_nlink > 1)
        return writeInPlace(ops, path, target, dir, prefix, content);
    return replaceFile(ops, path, target, dir, prefix, content);
}

bool readWholeFile(const std::string& path, std::string& content, std::string& error,
                   std::uint64_t maxSize, const FileOps& ops) {
    // O_NONBLOCK: opening a pipe nobody writes to must not wait for ever.
    FileHandle file(ops, ops.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0));
    if (file.fd() < 0) {
        error = errnoText("cannot open " + path, errno);
        return false;
    }
    struct stat st {};
    if (ops.fstat(file.fd(), &st) != 0) {
        error = errnoText("cannot read " + path, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + " is a folder";
        return false;
    }
    // From here on, wait for the data of pipes and devices after all.
    if (const int flags = ::fcntl(file.fd(), F_GETFL); flags >= 0)
        ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK);
    std::string data;
    if (S_ISREG(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
        if (size > maxSize) {
            error = tooLargeText(path, maxSize);
            return false;
        }
        data.reserve(static_cast<std::size_t>(size) + 1);
    }
    const ReadEnd end = readAll(data, maxSize, [&](char* buffer, std::size_t size) {
        for (;;) {
            const ssize_t n = ops.read(file.fd(), buffer, size);
            if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
            if (errno == EINTR) continue;
            error = errnoText("cannot read " + path, errno);
            return std::optional<std::size_t>();
        }
    });
    if (end == ReadEnd::failed) return false;
    if (end == ReadEnd::tooLarge) {
        error = tooLargeText(path, maxSize);
        return false;
    }
    content = std::move(data);
    return true;
}

#else

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FILETIME counts 100 ns.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
// How often a replace is tried while the file is in use for a moment, as a
// virus scanner or the search indexer do with a file just written.
constexpr int kReplaceAttempts = 4;

std::string errorText(const std::string& what, DWORD code) {
    return what + ": " + windowsErrorText(code);
}

bool isValid(void* handle) {
    return handle != INVALID_HANDLE_VALUE && handle != nullptr;
}

// Closes its handle through `ops` unless closed before.
class FileHandle {
  public:
    FileHandle(const FileOps& ops, void* handle) : ops_(ops), handle_(handle) {}
    ~FileHandle() { discard(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool valid() const { return isValid(handle_); }
    void* get() const { return handle_; }
    // Closes the file; returns 0 or the error of CloseHandle().
    DWORD close() {
        void* const handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return ops_.closeHandle(handle) ? 0 : ::GetLastError();
    }
    // Closes the file, if still open, ignoring failures (and keeping the
    // last error of the call before).
    void discard() {
        if (!valid()) return;
        const DWORD error = ::GetLastError();
        ops_.closeHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        ::SetLastError(error);
    }

  private:
    const FileOps& ops_;
    void* handle_;
};

// Writes all of `size` bytes; returns 0 or the error.
DWORD writeAll(const FileOps& ops, void* file, const char* data, std::size_t size) {
    while (size > 0) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
        DWORD done = 0;
        if (!ops.writeFile(file, data, chunk, &done)) return ::GetLastError();
        if (done == 0) return ERROR_WRITE_FAULT;  // No progress: do not loop for ever.
        data += done;
        size -= done;
    }
    return 0;
}

// Copies everything from `from` (at its position) to `to`; returns 0 or the error.
DWORD copyAll(const FileOps& ops, void* from, void* to) {
    std::string buffer(kChunkSize, '\0');
    for (;;) {
        DWORD n = 0;
        if (!ops.readFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &n))
            return ::GetLastError();
        if (n == 0) return 0;
        if (const DWORD error = writeAll(ops, to, buffer.data(), n)) return error;
    }
}

std::uint64_t ticks(const FILETIME& t) {
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

// `name` in the folder `dir`, both as the file calls take them.
std::wstring inFolder(const std::wstring& dir, const std::wstring& name) {
    return windowsSystemPath(fs::path(dir) / name);
}

// Six random letters or digits, as mkstemp gives them.
std::string randomLetters() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random = [] {
        LARGE_INTEGER counter{};
        ::QueryPerformanceCounter(&counter);
        std::random_device device;
        const auto now = static_cast<std::uint64_t>(counter.QuadPart);
        std::seed_seq seed{device(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32),
                           static_cast<unsigned>(::GetCurrentProcessId()),
                           static_cast<unsigned>(::GetCurrentThreadId())};
        return std::mt19937_64(seed);
    }();
    std::string letters(kRandomLetters, 'X');
    for (char& c : letters)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return letters;
}

// A new file in `dir` named `start` and six random letters, open for this
// handle alone; `path` gets its name. INVALID_HANDLE_VALUE (and the last
// error) when it cannot be made.
void* createNewFile(const FileOps& ops, const std::wstring& dir, const std::string& start,
                    std::wstring& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = inFolder(dir, wideFromUtf8(start + randomLetters()));
        void* const file = ops.createFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL);
        if (isValid(file)) return file;
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            ::SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// Calls `call` until it succeeds, and a few times more over a moment while it
// fails as when another program has the file open just then. The last
// error is that of the last call.
template <class Call>
bool withRetries(Call call) {
    for (int attempt = 1;; ++attempt) {
        if (call()) return true;
        const DWORD error = ::GetLastError();
        const bool inUse = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                           error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
        if (!inUse || attempt == kReplaceAttempts) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(20u << (2 * (attempt - 1)));  // 20, 80, 320 ms
    }
}

// When this process started, in FILETIME ticks, if known.
std::optional<std::uint64_t> processStartTime() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return std::nullopt;
    return ticks(created);
}

// The file a save of `path` must write: `path` itself, or where the link it
// names ends; its folder, the name its temporary files are named after, and
// what is known of it when it exists.
struct SaveTarget {
    std::wstring path;     // as the file calls take it
    std::wstring dir;      // likewise
    std::string shownDir;  // the folder for people
    std::string fileName;  // UTF-8
    bool exists = false;
    DWORD attributes = 0;
    DWORD links = 0;
};

// The path the open `file` has in the end, all links followed.
DWORD finalPath(const FileOps& ops, void* file, std::wstring& path) {
    path.assign(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ops.getFinalPathNameByHandle(file, path.data(), static_cast<DWORD>(path.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return ::GetLastError();
        if (n < path.size()) {
            path.resize(n);
            return 0;
        }
        path.resize(n);  // the size needed, the terminating zero included
    }
}

std::string resolveTarget(const FileOps& ops, const std::string& path, SaveTarget& target) {
    const std::string cannot = "cannot save " + path;
    try {
        target.path = windowsSystemPath(pathFromUtf8(path));
    } catch (const std::system_error& e) {
        return errorText(cannot, static_cast<DWORD>(e.code().value()));
    }
    DWORD attributes = ops.getFileAttributes(target.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // A missing folder is said when the temporary file cannot be made.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return errorText(cannot, error);
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT &&
               !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A link: the file it ends at is the one to write, and the link stays.
        FileHandle link(ops, ops.createFile(target.path.c_str(), 0, kShareAll, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS));
        if (!link.valid()) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return cannot + ": it is a link to a file that does not exist";
            return errorText(cannot, error);
        }
        if (const DWORD error = finalPath(ops, link.get(), target.path))
            return errorText(cannot, error);
        attributes = ops.getFileAttributes(target.path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return errorText(cannot, ::GetLastError());
    }
    target.exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (target.exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return cannot + ": it is a folder";
    if (target.exists) {
        FileHandle file(ops, ops.createFile(target.path.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                            OPEN_EXISTING, 0));
        if (!file.valid()) return errorText(cannot, ::GetLastError());
        if (::GetFileType(file.get()) != FILE_TYPE_DISK)
            return cannot + ": it is not a regular file";
        BY_HANDLE_FILE_INFORMATION info{};
        if (!ops.getFileInformationByHandle(file.get(), &info))
            return errorText(cannot, ::GetLastError());
        target.attributes = info.dwFileAttributes;
        target.links = info.nNumberOfLinks;
    }
    const fs::path finalPath(target.path);
    target.dir = finalPath.parent_path().native();
    target.shownDir = shownWindowsPath(target.dir);
    target.fileName = utf8FromPath(finalPath.filename());
    return {};
}

// Removes temporary files of earlier saves of the same target that were
// killed before they could remove them (see writeFileSafely()).
void removeStaleTemporaries(const FileOps& ops, const SaveTarget& target,
                            const std::string& prefix) {
    FILETIME nowTime{};
    ::GetSystemTimeAsFileTime(&nowTime);
    const std::uint64_t now = ticks(nowTime);
    const std::optional<std::uint64_t> start = processStartTime();
    const std::uint64_t before = start
                                     ? std::min(*start, now - kStaleAfterSeconds * kTicksPerSecond)
                                     : now - kStaleWithoutStartSeconds * kTicksPerSecond;

    std::vector<std::wstring> stale;
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = inFolder(target.dir, L"*");
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (isTemporaryName(utf8FromWide(entry.cFileName), prefix) &&
            ticks(entry.ftLastWriteTime) < before)
            stale.emplace_back(entry.cFileName);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    for (const std::wstring& name : stale)
        ops.deleteFile(inFolder(target.dir, name).c_str());
}

// Whether the file at `path` may be deleted now, as replacing it does: not
// while another program holds it open without sharing its deletion. The
// last error says why not.
bool mayDelete(const FileOps& ops, const std::wstring& path) {
    FileHandle file(ops, ops.createFile(path.c_str(), DELETE, kShareAll, OPEN_EXISTING, 0));
    return file.valid();
}

// Why the old file could not be removed to make room: the replace call only
// says that it could not, an open of the file for deleting says why.
DWORD whyNotRemoved(const FileOps& ops, const std::wstring& path, DWORD error) {
    return mayDelete(ops, path) ? error : ::GetLastError();
}

// The usual case: a temporary file put in the target's place.
FileWriteResult replaceFile(const FileOps& ops, const std::string& path, const SaveTarget& target,
                            const std::string& prefix, const std::string& content) {
    std::wstring tmp;
    FileHandle file(ops, createNewFile(ops, target.dir, prefix, tmp));
    if (!file.valid())
        return {errorText("cannot create a file in " + target.shownDir, ::GetLastError()), {}};
    const auto fail = [&](const std::string& what, DWORD error) {
        file.discard();
        ops.deleteFile(tmp.c_str());
        return FileWriteResult{errorText(what, error), {}};
    };
    const auto moveIntoPlace = [&] {
        return ops.moveFileEx(tmp.c_str(), target.path.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    };

    if (const DWORD error = writeAll(ops, file.get(), content.data(), content.size()))
        return fail("cannot write " + path, error);
    if (!ops.flushFileBuffers(file.get())) return fail("cannot write " + path, ::GetLastError());
    if (const DWORD error = file.close()) return fail("cannot write " + path, error);

    if (!target.exists) {
        if (!withRetries(moveIntoPlace)) return fail("cannot replace " + path, ::GetLastError());
        return {};
    }
    // The replace call keeps the old file's ACL, attributes, creation time and
    // streams; merging them may fail on some file systems, which is no reason
    // to lose the save. It is only made when the old file may be deleted:
    // otherwise it fails without saying why, and some implementations leave
    // files of their own behind.
    if (withRetries([&] {
            if (!mayDelete(ops, target.path)) return false;
            return ops.replaceFile(target.path.c_str(), tmp.c_str(),
                                   REPLACEFILE_IGNORE_MERGE_ERRORS) != 0;
        }))
        return {};
    DWORD error = ::GetLastError();
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
        // A file system without it (some network shares): a plain rename.
        if (!withRetries(moveIntoPlace)) return fail("cannot replace " + path, ::GetLastError());
        return {};
    }
    if ((error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
         error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) &&
        ops.getFileAttributes(target.path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // The old file is gone and the new one still has its temporary name:
        // the save is finished by a rename, or the new content stays there.
        if (withRetries(moveIntoPlace))
            return {{},
                    path +
                        ": saved without what the old file had of attributes and "
                        "permissions (" +
                        windowsErrorText(error) + ")"};
        return {errorText("cannot replace " + path, ::GetLastError()) +
                    "; the new content is kept in " + shownWindowsPath(tmp),
                {}};
    }
    if (error == ERROR_UNABLE_TO_REMOVE_REPLACED) error = whyNotRemoved(ops, target.path, error);
    return fail("cannot replace " + path, error);
}

// Copies the backup back into the target; true when that fully succeeded.
bool restoreFromBackup(const FileOps& ops, const std::wstring& backup, const std::wstring& target) {
    FileHandle from(ops, ops.createFile(backup.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!from.valid()) return false;
    FileHandle to(ops,
                  ops.createFile(target.c_str(), GENERIC_WRITE, kShareAll, TRUNCATE_EXISTING, 0));
    if (!to.valid()) return false;
    return copyAll(ops, from.get(), to.get()) == 0 && ops.flushFileBuffers(to.get()) &&
           to.close() == 0;
}

// A file with several hard links: overwritten in place, so that all its names
// keep showing the same file, with a backup of the old content meanwhile.
FileWriteResult writeInPlace(const FileOps& ops, const std::string& path, const SaveTarget& target,
                             const std::string& prefix, const std::string& content) {
    // Opened for writing first, so that a file that may not be written is
    // found out before anything else is done.
    FileHandle out(ops,
                   ops.createFile(target.path.c_str(), GENERIC_WRITE, kShareAll, OPEN_EXISTING, 0));
    if (!out.valid()) return {errorText("cannot write " + path, ::GetLastError()), {}};
    std::wstring backup;
    {
        FileHandle in(ops, ops.createFile(target.path.c_str(), GENERIC_READ, kShareAll,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
        if (!in.valid()) return {errorText("cannot read " + path, ::GetLastError()), {}};
        FileHandle copy(ops, createNewFile(ops, target.dir, prefix + kBackupInfix, backup));
        if (!copy.valid())
            return {errorText("cannot create a file in " + target.shownDir, ::GetLastError()), {}};
        DWORD error = copyAll(ops, in.get(), copy.get());
        if (error == 0 && !ops.flushFileBuffers(copy.get())) error = ::GetLastError();
        if (error == 0) error = copy.close();
        if (error != 0) {
            copy.discard();
            ops.deleteFile(backup.c_str());
            return {errorText("cannot back up " + path + " to " + shownWindowsPath(backup), error),
                    {}};
        }
    }

    DWORD error = 0;
    const LARGE_INTEGER start{};
    if (!::SetFilePointerEx(out.get(), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(out.get()))
        error = ::GetLastError();
    if (error == 0) error = writeAll(ops, out.get(), content.data(), content.size());
    if (error == 0 && !ops.flushFileBuffers(out.get())) error = ::GetLastError();
    if (error == 0) error = out.close();
    if (error == 0) {
        ops.deleteFile(backup.c_str());
        return {};
    }
    out.discard();
    FileWriteResult result{errorText("cannot write " + path, error), {}};
    if (restoreFromBackup(ops, backup, target.path)) {
        ops.deleteFile(backup.c_str());
        result.error += "; the old content was put back";
    } else {
        result.error += "; the old content is kept in " + shownWindowsPath(backup);
    }
    return result;
}

}  // namespace

const FileOps& systemFileOps() {
    static const FileOps ops{
        [](const wchar_t* path, unsigned long access, unsigned long share,
           unsigned long disposition, unsigned long flags) -> void* {
            return ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
        },
        [](void* file, void* buffer, unsigned long size, unsigned long* done) -> int {
            return ::ReadFile(file, buffer, size, done, nullptr);
        },
        [](void* file, const void* buffer, unsigned long size, unsigned long* done) -> int {
            return ::WriteFile(file, buffer, size, done, nullptr);
        },
        [](void* file) -> int { return ::FlushFileBuffers(file); },
        [](void* file) -> int { return ::CloseHandle(file); },
        [](void* file, _BY_HANDLE_FILE_INFORMATION* info) -> int {
            return ::GetFileInformationByHandle(file, info);
        },
        [](const wchar_t* path) -> unsigned long { return ::GetFileAttributesW(path); },
        [](void* file, wchar_t* buffer, unsigned long size, unsigned long flags) -> unsigned long {
            return ::GetFinalPathNameByHandleW(file, buffer, size, flags);
        },
        [](const wchar_t* replaced, const wchar_t* replacement, unsigned long flags) -> int {
            return ::ReplaceFileW(replaced, replacement, nullptr, flags, nullptr, nullptr);
        },
        [](const wchar_t* from, const wchar_t* to, unsigned long flags) -> int {
            return ::MoveFileExW(from, to, flags);
        },
        [](const wchar_t* path) -> int { return ::DeleteFileW(path); },
    };
    return ops;
}

FileWriteResult writeFileSafely(const std::string& path, const std::string& content,
                                const FileOps& ops) {
    SaveTarget target;
    if (std::string error = resolveTarget(ops, path, target); !error.empty())
        return {std::move(error), {}};
    // The read-only attribute keeps a file from changes on purpose; a rename
    // over it would go round that.
    if (target.exists && (target.attributes & FILE_ATTRIBUTE_READONLY))
        return {"cannot save " + path + ": the file is read-only (it has no write permission)", {}};

    const std::string prefix = temporaryNamePrefix(target.fileName);
    removeStaleTemporaries(ops, target, prefix);
    if (target.exists && target.links > 1) return writeInPlace(ops, path, target, prefix, content);
    return replaceFile(ops, path, target, prefix, content);
}

bool readWholeFile(const std::string& path, std::string& content, std::string& error,
                   std::uint64_t maxSize, const FileOps& ops) {
    std::wstring name;
    try {
        name = windowsSystemPath(pathFromUtf8(path));
    } catch (const std::system_error& e) {
        error = errorText("cannot open " + path, static_cast<DWORD>(e.code().value()));
        return false;
    }
    const DWORD attributes = ops.getFileAttributes(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = path + " is a folder";
        return false;
    }
    // Others may go on writing, renaming or deleting it meanwhile.
    FileHandle file(ops, ops.createFile(name.c_str(), GENERIC_READ, kShareAll, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.valid()) {
        error = errorText("cannot open " + path, ::GetLastError());
        return false;
    }
    std::string data;
    if (::GetFileType(file.get()) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!ops.getFileInformationByHandle(file.get(), &info)) {
            error = errorText("cannot read " + path, ::GetLastError());
            return false;
        }
        const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        if (size > maxSize) {
            error = tooLargeText(path, maxSize);
            return false;
        }
        data.reserve(static_cast<std::size_t>(size) + 1);
    }
    const ReadEnd end = readAll(data, maxSize, [&](char* buffer, std::size_t size) {
        DWORD n = 0;
        if (ops.readFile(file.get(), buffer, static_cast<DWORD>(size), &n))
            return std::optional<std::size_t>(n);
        const DWORD failure = ::GetLastError();
        // The writer of a pipe has closed it: its end.
        if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF)
            return std::optional<std::size_t>(0);
        error = errorText("cannot read " + path, failure);
        return std::optional<std::size_t>();
    });
    if (end == ReadEnd::failed) return false;
    if (end == ReadEnd::tooLarge) {
        error = tooLargeText(path, maxSize);
        return false;
    }
    content = std::move(data);
    return true;
}

#endif

std::string withDefaultSuffix(const std::string& name, std::string_view suffix) {
    const std::size_t slash = name.find_last_of('/');
    const std::string_view file =
        std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
    // A dot that only starts a hidden name is no suffix.
    if (file.empty() || file.find('.', 1) != std::string_view::npos) return name;
    return name + std::string(suffix);
}

std::string fileNameWord(std::string_view text) {
    std::string word;
    for (const unsigned char c : text)
        word += (std::isalnum(c) || c == '-' || c >= 0x80) ? static_cast<char>(c) : '_';
    return word;
}

std::string_view baseFileName(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    LineCursor cursor(text);
    for (std::string_view line; cursor.next(line);)
        lines.push_back(line);
    return lines;
}

}  // namespace zr80
