#pragma once

// Another program, as far as record locks can tell: a child process. Locks
// of one process never exclude each other, so tests of exclusive use need a
// second process on the other side.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// The child's attempt, told through `fd`.
inline LockProbe tryLock(const std::string& path, DeviceLock& lock) {
    try {
        lock = DeviceLock::acquire(path);
        return {LockProbe::Outcome::acquired, 0};
    } catch (const HidDeviceBusy& e) {
        return {LockProbe::Outcome::busy, e.holderPid()};
    } catch (...) {
        return {LockProbe::Outcome::failed, 0};
    }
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

}  // namespace zr80::testing_support
