#pragma once

// What the tests of the safe save need of the platform: plain reads and
// writes past the code under test, file ages, link counts, the system's
// words for the usual failures and reads that fail on purpose.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>

#include "base/utf8_path.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace zr80::atomic_file_support {
namespace fs = std::filesystem;

inline void writeRaw(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << p;
}

inline std::string readRaw(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::move(ss).str();
}

// The names in a folder, hidden ones included, in UTF-8.
inline std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
#ifdef _WIN32
        names.insert(utf8FromPath(e.path().filename()));
#else
        names.insert(e.path().filename().string());
#endif
    }
    return names;
}

#ifdef _WIN32
// An error code of the system, as GetLastError() gives it.
using SystemError = unsigned long;
inline const std::string kNoFileText = windowsErrorText(ERROR_FILE_NOT_FOUND);
inline const std::string kNoFolderText = windowsErrorText(ERROR_PATH_NOT_FOUND);
inline constexpr SystemError kReadFailure = ERROR_READ_FAULT;
inline const std::string kReadFailureText = windowsErrorText(kReadFailure);

// Sets the modification time of `p` (a file or a folder) to `age` ago.
inline void makeOld(const fs::path& p, std::chrono::seconds age) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::uint64_t then = ((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) -
                               static_cast<std::uint64_t>(age.count()) * 10'000'000;
    const FILETIME time{static_cast<DWORD>(then), static_cast<DWORD>(then >> 32)};
    HANDLE file = ::CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << p;
    const bool set = ::SetFileTime(file, nullptr, &time, &time);
    ::CloseHandle(file);
    ASSERT_TRUE(set) << p;
}

// How many names the file at `p` has.
inline unsigned long linkCount(const fs::path& p) {
    HANDLE file = ::CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    return known ? info.nNumberOfLinks : 0;
}

// Reads at most 10 bytes at a time and fail with `error` at call `failAt`.
inline FileOps readFailingAt(int failAt, int& calls, SystemError error = kReadFailure) {
    FileOps ops = systemFileOps();
    const auto real = ops.readFile;
    ops.readFile = [=, &calls](void* file, void* buffer, unsigned long size,
                               unsigned long* done) -> int {
        if (++calls == failAt) {
            ::SetLastError(error);
            return FALSE;
        }
        return real(file, buffer, std::min<unsigned long>(size, 10), done);
    };
    return ops;
}
#else
// An error code of the system, as errno gives it.
using SystemError = int;
inline const std::string kNoFileText = std::strerror(ENOENT);
inline const std::string kNoFolderText = std::strerror(ENOENT);
inline constexpr SystemError kReadFailure = EIO;
inline const std::string kReadFailureText = std::strerror(kReadFailure);

// Sets access and modification time of `p` (not following links) to `age` ago.
inline void makeOld(const fs::path& p, std::chrono::seconds age) {
    const auto then = std::chrono::system_clock::now() - age;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(then.time_since_epoch());
    timespec times[2]{};
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(secs.count());
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// How many names the file at `p` has.
inline unsigned long linkCount(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return static_cast<unsigned long>(st.st_nlink);
}

// Reads at most 10 bytes at a time and fails with `error` at call `failAt`.
inline FileOps readFailingAt(int failAt, int& calls, SystemError error = kReadFailure) {
    FileOps ops = systemFileOps();
    ops.read = [failAt, error, &calls](int fd, void* buffer, std::size_t size) -> ssize_t {
        if (++calls == failAt) {
            errno = error;
            return -1;
        }
        return ::read(fd, buffer, std::min<std::size_t>(size, 10));
    };
    return ops;
}
#endif

class AtomicFile : public ::testing::Test {
  protected:
    std::string read(const fs::path& p) {
        std::string s, err;
        EXPECT_TRUE(readWholeFile(p.string(), s, err)) << err;
        return s;
    }
    testing_support::TempDir temp;
    const fs::path& dir = temp.path();
};

}  // namespace zr80::atomic_file_support
