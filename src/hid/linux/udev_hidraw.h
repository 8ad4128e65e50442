#pragma once

// What udev and sysfs know of a hidraw node, learnt without opening it: the
// USB identity of the interface behind it and its report descriptor.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hid/hid_bus.h"

struct udev;

namespace zr80 {

struct UdevUnref {
    void operator()(udev* context) const;
};
using UdevContext = std::unique_ptr<udev, UdevUnref>;

// A new udev context; std::system_error when there is none to be had.
UdevContext makeUdevContext();

struct HidrawNode {
    // 0 when the path names a hidraw node of this machine; otherwise why
    // not, as an errno value: that of stat() when the path cannot be
    // looked at, ENODEV when it is something other than a hidraw node.
    int error = 0;
    // Vendor and product as the HID layer reports them; the release from
    // the USB device when the interface sits on one, else 0.
    std::optional<HidAttributes> attributes;
    // Empty when sysfs does not give it.
    std::vector<std::uint8_t> reportDescriptor;
};

HidrawNode lookUpHidrawNode(udev& context, const std::string& path);

}  // namespace zr80
