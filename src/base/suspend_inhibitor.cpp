#include "base/suspend_inhibitor.h"

#include <unistd.h>

namespace zr80 {

FdSuspendLock::~FdSuspendLock() {
    // Closing the last copy of the descriptor is what releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace zr80
