#pragma once

// Keeps the desktop session from suspending while a device's flash is being
// written: a suspend in the middle of a configuration write or a firmware
// update leaves the device half written. The session's login manager hands
// out the lock (logind's Inhibit on the system bus); the window and the
// command-line tool each implement the port with their own D-Bus library,
// tests and fuzzers pass nothing and get the null one.

#include <memory>
#include <string>

namespace zr80 {

// A taken lock: the session does not suspend while it lives.
class SuspendLock {
  public:
    virtual ~SuspendLock() = default;
};

class SuspendInhibitor {
  public:
    virtual ~SuspendInhibitor() = default;
    // Takes the lock, `why` telling the operator what runs (German, short).
    // Nothing when there is nobody to give it (no system bus, no logind, the
    // call refused or not answered in time): the caller goes on as it would
    // without. Never throws and never waits long; the lock may outlive the
    // inhibitor that made it.
    virtual std::unique_ptr<SuspendLock> inhibit(const std::string& why) = 0;
};

// Nobody to ask: tests, fuzzers, a session without a face.
class NullSuspendInhibitor : public SuspendInhibitor {
  public:
    std::unique_ptr<SuspendLock> inhibit(const std::string&) override { return nullptr; }
};

// What logind is asked to hold back, and how: suspend and the idle action
// (which may be a suspend), refused outright while the lock is held.
inline constexpr const char* kInhibitWhat = "sleep:idle";
inline constexpr const char* kInhibitMode = "block";

// The lock as logind hands it out: a file descriptor, released by closing
// it. Takes over `fd`.
class FdSuspendLock : public SuspendLock {
  public:
    explicit FdSuspendLock(int fd) : fd_(fd) {}
    ~FdSuspendLock() override;
    FdSuspendLock(const FdSuspendLock&) = delete;
    FdSuspendLock& operator=(const FdSuspendLock&) = delete;

    int fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace zr80
