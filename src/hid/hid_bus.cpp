#include "hid/hid_bus.h"

#include <poll.h>

#include <cerrno>

namespace zr80 {

bool waitForHidEvents(const HidBus& bus, int timeoutMs) {
    const int fd = bus.eventFd();
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    int rc = 0;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace zr80
