#include "hid/device_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "hid/hid_bus.h"

namespace zr80 {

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

void DeviceLock::makeLockFile(const std::string& path) {
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (made >= 0) ::close(made);
}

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

}  // namespace zr80
