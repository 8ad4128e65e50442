/*
 * Turns udev's announcements about hidraw nodes into HidEvents. The constructor picks the source,
 * sets the filter and starts receiving; if one of these steps fails, monitor_ stays null and fd()
 * and take() answer with -1 and an empty list. Otherwise fd() is the descriptor to wait on, and
 * take() empties it through hidEventFromUevent().
 */
#include "hid/linux/udev_monitor.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

namespace zr80 {

namespace {

// Present while the udev daemon runs. Without one its netlink group stays
// silent, and the kernel's events are the only ones there are.
constexpr const char* kUdevControl = "/run/udev/control";

}  // namespace

std::optional<HidEvent> hidEventFromUevent(const char* action, const char* devnode,
                                           const char* sysname) {
    if (action == nullptr) return std::nullopt;
    HidEvent event{HidEvent::Kind::arrival, {}};
    if (std::strcmp(action, "add") == 0) {
        event.kind = HidEvent::Kind::arrival;
    } else if (std::strcmp(action, "remove") == 0) {
        event.kind = HidEvent::Kind::removal;
    } else {
        // Actions such as "change" or "bind" neither bring nor remove a node.
        return std::nullopt;
    }
    if (devnode != nullptr && *devnode != '\0') {
        event.path = devnode;
    } else if (sysname != nullptr && *sysname != '\0') {
        // For example, the sysfs name hidraw3 becomes /dev/hidraw3.
        event.path = std::string("/dev/") + sysname;
    } else {
        return std::nullopt;
    }
    return event;
}

UdevHidrawMonitor::UdevHidrawMonitor(udev& context) {
    // Decided once, at construction: a daemon that starts later does not change the source of this
    // monitor.
    const char* source = ::access(kUdevControl, F_OK) == 0 ? "udev" : "kernel";
    monitor_ = udev_monitor_new_from_netlink(&context, source);
    if (monitor_ == nullptr) return;
    int fd = -1;
    // The filter goes in before receiving starts, so that events of other subsystems are not
    // queued first.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0 || (fd = udev_monitor_get_fd(monitor_)) < 0) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return;
    }
    // take() reads until nothing is left; on a blocking descriptor its last call could hang.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

UdevHidrawMonitor::~UdevHidrawMonitor() {
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
}

int UdevHidrawMonitor::fd() const {
    return monitor_ != nullptr ? udev_monitor_get_fd(monitor_) : -1;
}

std::vector<HidEvent> UdevHidrawMonitor::take() {
    std::vector<HidEvent> events;
    if (monitor_ == nullptr) return events;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        if (auto event =
                hidEventFromUevent(udev_device_get_action(device), udev_device_get_devnode(device),
                                   udev_device_get_sysname(device)))
            events.push_back(std::move(*event));
        // Each received device is a reference of our own. The strings passed above belong to it,
        // so it is released only after the event is built.
        udev_device_unref(device);
    }
    return events;
}

}  // namespace zr80
