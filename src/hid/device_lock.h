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
//
// On Windows the lock is LockFileEx over the whole of a file (a file standing
// for the device: the HID interface itself is kept from a second program by
// its share mode). There it belongs to the handle: closing other handles of
// the file does not release it, a second acquire() in the same process is
// refused like another program's, and child processes do not inherit it.
// Windows does not tell who holds it: HidDeviceBusy names PID 0 (unknown).

#include <string>

namespace zr80 {

class DeviceLock {
  public:
    // Holds nothing.
    DeviceLock() = default;
    // Opens `path` (UTF-8) for writing (it must exist) and locks it whole,
    // without waiting. HidDeviceBusy, with the holder's PID, when another
    // process holds it; std::system_error with the system's error for
    // anything else (EACCES, on Windows ERROR_ACCESS_DENIED, when the file
    // may not be opened for writing).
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

    // Gives the lock up now (nothing when none is held).
    void release();

#ifdef _WIN32
    bool held() const {
        return handle_ != nullptr;
    }

  private:
    explicit DeviceLock(void* handle) : handle_(handle) {}

    void* handle_ = nullptr;  // the locked file's HANDLE
#else
    bool held() const {
        return fd_ >= 0;
    }

  private:
    explicit DeviceLock(int fd) : fd_(fd) {}

    int fd_ = -1;
#endif
};

}  // namespace zr80
