#pragma once

// Another program, as far as record locks can tell: a child process. Locks
// of one process never exclude each other, so tests of exclusive use need a
// second process on the other side. On Linux it is a fork() of the test; on
// Windows, which has no fork, the helper program zr80_lock_helper.exe
// (tests/hid/lock_helper.cpp), found beside the test program or in a folder
// above it.

#ifdef _WIN32
#include <windows.h>

#include <filesystem>

#include "base/utf8_path.h"
#else
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "hid/device_lock.h"
#include "hid/hid_bus.h"

namespace zr80::testing_support {

// What the other side found: it got the lock, another holder refused it
// (holderPid), or something else went wrong.
struct LockProbe {
    enum class Outcome : std::int32_t { acquired, busy, failed };
    Outcome outcome = Outcome::failed;
    std::int32_t holderPid = 0;
};

namespace detail {

// The child's attempt; `lock` holds what it got. What went wrong otherwise
// goes to stderr, which the test's output shows.
inline LockProbe tryLock(const std::string& path, DeviceLock& lock) {
    try {
        lock = DeviceLock::acquire(path);
        return {LockProbe::Outcome::acquired, 0};
    } catch (const HidDeviceBusy& e) {
        return {LockProbe::Outcome::busy, e.holderPid()};
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the other process could not lock %s: %s\n", path.c_str(), e.what());
        return {LockProbe::Outcome::failed, 0};
    }
}

}  // namespace detail

#ifdef _WIN32

namespace detail {

inline bool readWhole(HANDLE from, void* into, std::size_t size) {
    auto* p = static_cast<char*>(into);
    while (size > 0) {
        DWORD n = 0;
        if (!::ReadFile(from, p, static_cast<DWORD>(size), &n, nullptr) || n == 0) {
            std::fprintf(stderr, "the other process ended without a word\n");
            return false;
        }
        p += n;
        size -= n;
    }
    return true;
}

// zr80_lock_helper.exe in the test program's folder or one above it.
inline std::wstring lockHelper() {
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::filesystem::path folder = std::filesystem::path(self).parent_path();
    for (int up = 0; up < 4; ++up, folder = folder.parent_path()) {
        const std::filesystem::path helper = folder / L"zr80_lock_helper.exe";
        if (std::filesystem::exists(helper)) return helper.native();
    }
    return L"zr80_lock_helper.exe";
}

// The helper, started as `mode` ("probe": lets go at once; "hold": holds on
// until its input ends) on `path`; its stdin and stdout are pipes to us.
struct Child {
    HANDLE process = nullptr;
    DWORD pid = 0;
    HANDLE input = nullptr;   // our end of its stdin
    HANDLE output = nullptr;  // our end of its stdout
};

inline bool startHelper(const wchar_t* mode, const std::string& path, Child& child) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!::CreatePipe(&inRead, &inWrite, &inherited, 0)) return false;
    if (!::CreatePipe(&outRead, &outWrite, &inherited, 0)) {
        ::CloseHandle(inRead);
        ::CloseHandle(inWrite);
        return false;
    }
    ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inRead;
    start.hStdOutput = outWrite;
    start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring helper = lockHelper();
    std::wstring command = L"\"" + helper + L"\" " + mode + L" \"" + wideFromUtf8(path) + L"\"";
    PROCESS_INFORMATION started{};
    const bool ok = ::CreateProcessW(helper.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                     nullptr, nullptr, &start, &started);
    const DWORD error = ::GetLastError();
    ::CloseHandle(inRead);
    ::CloseHandle(outWrite);
    if (!ok) {
        std::fprintf(stderr, "%s cannot be started: %s\n", utf8FromWide(helper).c_str(),
                     windowsErrorText(error).c_str());
        ::CloseHandle(inWrite);
        ::CloseHandle(outRead);
        return false;
    }
    ::CloseHandle(started.hThread);
    child = {started.hProcess, started.dwProcessId, inWrite, outRead};
    return true;
}

// Lets the helper go (its input ends) and waits for its end.
inline void endHelper(Child& child) {
    if (child.input) ::CloseHandle(child.input);
    if (child.process) {
        ::WaitForSingleObject(child.process, 30000);
        ::CloseHandle(child.process);
    }
    if (child.output) ::CloseHandle(child.output);
    child = {};
}

}  // namespace detail

// Asks for the lock on `path` from another process that lets it go at once.
inline LockProbe probeFromAnotherProcess(const std::string& path) {
    detail::Child child;
    if (!detail::startHelper(L"probe", path, child)) return {};
    LockProbe seen;
    if (!detail::readWhole(child.output, &seen, sizeof seen)) seen = {};
    detail::endHelper(child);
    return seen;
}

// Another process that takes the lock on `path` and holds it until release()
// or the end of the object.
class LockHolder {
  public:
    explicit LockHolder(const std::string& path) {
        if (!detail::startHelper(L"hold", path, child_)) return;
        if (!detail::readWhole(child_.output, &seen_, sizeof seen_)) seen_ = {};
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    int pid() const { return static_cast<int>(child_.pid); }
    // The other process holds the lock (until release).
    bool holding() const { return seen_.outcome == LockProbe::Outcome::acquired; }
    // Ends the other process and waits for it: the lock is free afterwards.
    void release() {
        detail::endHelper(child_);
        seen_ = {};
    }

  private:
    detail::Child child_;
    LockProbe seen_;
};

#else

namespace detail {

inline bool readWhole(int fd, void* into, std::size_t size) {
    auto* p = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace detail

// Asks for the lock on `path` from a child process that lets it go at once.
inline LockProbe probeFromAnotherProcess(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        DeviceLock lock;
        const LockProbe seen = detail::tryLock(path, lock);
        const bool told = ::write(fds[1], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen);
        ::_exit(told ? 0 : 1);
    }
    ::close(fds[1]);
    LockProbe seen;
    if (child < 0 || !detail::readWhole(fds[0], &seen, sizeof seen)) seen = {};
    ::close(fds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return seen;
}

// A child process that takes the lock on `path` and holds it until release()
// or the end of the object.
class LockHolder {
  public:
    explicit LockHolder(const std::string& path) {
        int ready[2];
        int go[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(go) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            DeviceLock lock;
            const LockProbe seen = detail::tryLock(path, lock);
            if (::write(ready[1], &seen, sizeof seen) != static_cast<ssize_t>(sizeof seen))
                ::_exit(1);
            // Holds on until the parent closes its end.
            char none = 0;
            while (::read(go[0], &none, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        if (pid_ < 0 || !detail::readWhole(ready[0], &seen_, sizeof seen_)) seen_ = {};
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    pid_t pid() const { return pid_; }
    // The child holds the lock (until release).
    bool holding() const { return seen_.outcome == LockProbe::Outcome::acquired; }
    // Ends the child and waits for it: the lock is free afterwards.
    void release() {
        if (go_ >= 0) ::close(go_);
        go_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        seen_ = {};
    }

  private:
    pid_t pid_ = -1;
    int go_ = -1;
    LockProbe seen_;
};

#endif

// The holder's PID as a refused program learns it: Windows does not tell (0).
inline int seenHolderPid(int pid) {
#ifdef _WIN32
    (void)pid;
    return 0;
#else
    return pid;
#endif
}

}  // namespace zr80::testing_support
