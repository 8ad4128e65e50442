#pragma once

// Arrivals and removals of hidraw nodes, as udev announces them.

#include <optional>
#include <vector>

#include "hid/hid_bus.h"

struct udev;
struct udev_monitor;

namespace zr80 {

class UdevHidrawMonitor {
  public:
    // Listens to the udev daemon when one runs (its events come once the
    // node's permissions are set), else to the kernel's own events. A monitor
    // that cannot be set up reports nothing: fd() is -1.
    explicit UdevHidrawMonitor(udev& context);
    ~UdevHidrawMonitor();
    UdevHidrawMonitor(const UdevHidrawMonitor&) = delete;
    UdevHidrawMonitor& operator=(const UdevHidrawMonitor&) = delete;

    // Readable while events wait; non-blocking.
    int fd() const;
    // The waiting events, oldest first; never blocks.
    std::vector<HidEvent> take();

  private:
    udev_monitor* monitor_ = nullptr;
};

// The event for one udev announcement: "add" is an arrival, "remove" a
// removal, both with the device node's path (the sysfs name under /dev when
// the announcement names no node); other actions are none.
std::optional<HidEvent> hidEventFromUevent(const char* action, const char* devnode,
                                           const char* sysname);

}  // namespace zr80
