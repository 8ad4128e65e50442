#include "hid/device_lock.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/new_file.h"
#include "hid/hid_bus.h"

#ifdef _WIN32
#include <windows.h>

#include "base/utf8_path.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zr80 {

void DeviceLock::makeLockFile(const std::string& path) {
    std::string error;
    makeNewFile(path, error);  // a failure is acquire()'s to tell
}

#ifdef _WIN32

namespace {

std::wstring systemPath(const std::string& path) {
    try {
        return windowsSystemPath(pathFromUtf8(path));
    } catch (const std::system_error& e) {
        throw std::system_error(e.code(), "Cannot open " + path);
    }
}

}  // namespace

DeviceLock DeviceLock::acquire(const std::string& path) {
    const std::wstring name = systemPath(path);
    // Shared in every way: what keeps others out is the lock, so that they
    // learn that the device is busy rather than that the file is in use.
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "Cannot open " + path);
    DeviceLock lock(file);
    OVERLAPPED whole{};  // from offset 0, for as far as a file can reach
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &whole))
        return lock;
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION)
        throw HidDeviceBusy(0, path);
    throw std::system_error(static_cast<int>(error), std::system_category(), "Cannot lock " + path);
}

DeviceLock::~DeviceLock() {
    release();
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void DeviceLock::release() {
    // Closing the handle gives the lock up.
    if (handle_) ::CloseHandle(std::exchange(handle_, nullptr));
}

#else

namespace {

flock wholeFile(short type) {
    flock l{};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0;  // to the end, however long the file grows
    return l;
}

}  // namespace

DeviceLock DeviceLock::acquire(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open " + path);
    DeviceLock lock(fd);

    // The holder may let go between the refusal and the question who it is;
    // then the lock is asked for again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        flock want = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_SETLK, &want) == 0) return lock;
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EACCES && error != EAGAIN)
            throw std::system_error(error, std::generic_category(), "Cannot lock " + path);
        flock holder = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_GETLK, &holder) != 0) throw HidDeviceBusy(0, path);
        // A holder in another PID namespace shows as 0: unknown.
        if (holder.l_type != F_UNLCK)
            throw HidDeviceBusy(holder.l_pid > 0 ? static_cast<int>(holder.l_pid) : 0, path);
    }
    throw HidDeviceBusy(0, path);
}

DeviceLock::~DeviceLock() {
    release();
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void DeviceLock::release() {
    // Closing the descriptor gives the lock up.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

#endif

}  // namespace zr80
