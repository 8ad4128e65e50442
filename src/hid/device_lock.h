#pragma once

// Exclusive use of a device between programs: a POSIX record lock (fcntl)
// over the whole of a file, the device's node or a file standing for it. A
// second program that asks for the same file learns the holder's PID, which
// is why this is a record lock and not flock().
//
// What POSIX record locks mean for the caller:
// - They belong to the process, not to the descriptor: closing ANY
//   descriptor of the same file in this process releases the lock, even one
//   that was opened elsewhere for another purpose. A lock on a device node
//   lasts only as long as every descriptor of that node the process opens;
//   for a lock that must hold on its own, lock a dedicated file that nothing
//   else opens.
// - Within one process they do not exclude: a second acquire() of a file the
//   process holds succeeds, and releasing either releases both. Keep one
//   holder per file in a process.
// - A child made by fork() does not inherit them; the descriptor is closed on
//   exec.

#include <string>

namespace zr80 {

class DeviceLock {
  public:
    // Holds nothing.
    DeviceLock() = default;
    // Opens `path` for writing (it must exist) and locks it whole, without
    // waiting. HidDeviceBusy, with the holder's PID, when another process
    // holds it; std::system_error with the system's error for anything else
    // (EACCES when the file may not be opened for writing).
    static DeviceLock acquire(const std::string& path);
    // Makes `path` an empty file when it is missing, without opening one that
    // exists: in this process that could be a file whose lock closing it
    // would release. Failures are left to acquire() to report.
    static void makeLockFile(const std::string& path);

    ~DeviceLock();
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Gives the lock up now (nothing when none is held).
    void release();

  private:
    explicit DeviceLock(int fd) : fd_(fd) {}

    int fd_ = -1;
};

}  // namespace zr80
