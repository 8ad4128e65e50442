/*
 * Learns what a hidraw node is without opening it. lookUpHidrawNode() turns the path into a device
 * number with stat(), the number into a udev device, and climbs from there to the hid parent for
 * the IDs and the descriptor, then to the USB device for the release. Failures up to the subsystem
 * check set the error; after it, a missing piece only leaves its field at the default.
 */
#include "hid/linux/udev_hidraw.h"

#include <libudev.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

namespace zr80 {

namespace {

struct UdevDeviceUnref {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
using UdevDevice = std::unique_ptr<udev_device, UdevDeviceUnref>;

// Descriptors are at most 4 KiB; anything much larger is not one.
constexpr std::streamsize kMaxDescriptorBytes = 64 * 1024;

// The whole text must be hex digits. from_chars stops at the first other character, so "0x04" ends
// at the x, short of the end, and is refused; a value beyond 32 bits sets ec.
std::optional<std::uint32_t> parseHex(std::string_view text) {
    std::uint32_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// HID_ID of the uevent: "bus:vendor:product" in hex, e.g. 0003:000004D8:0000EE85.
std::optional<HidAttributes> parseHidId(std::string_view id) {
    const auto first = id.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = id.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    // In the example above the colons sit at 4 and 13, which gives 0x04D8 and 0xEE85. A third
    // colon would fall into the product text and make parseHex refuse it.
    const auto vendor = parseHex(id.substr(first + 1, second - first - 1));
    const auto product = parseHex(id.substr(second + 1));
    if (!vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF) return std::nullopt;
    HidAttributes attributes;
    attributes.vendorId = static_cast<std::uint16_t>(*vendor);
    attributes.productId = static_cast<std::uint16_t>(*product);
    return attributes;
}

std::vector<std::uint8_t> readDescriptor(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::vector<std::uint8_t> bytes;
    char chunk[4096];
    while (in && static_cast<std::streamsize>(bytes.size()) < kMaxDescriptorBytes) {
        in.read(chunk, sizeof chunk);
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
    // The read that meets the end of the file sets eof and fail, so only bad() counts as an error
    // here. A file that reaches the limit gives nothing rather than a truncated descriptor.
    if (in.bad() || static_cast<std::streamsize>(bytes.size()) >= kMaxDescriptorBytes) return {};
    return bytes;
}

}  // namespace

void UdevUnref::operator()(udev* context) const {
    udev_unref(context);
}

UdevContext makeUdevContext() {
    // Cleared first so that a stale errno is not reported as the reason; ENOMEM stands in when
    // udev_new() sets none.
    errno = 0;
    UdevContext context(udev_new());
    if (!context) {
        const int error = errno != 0 ? errno : ENOMEM;
        throw std::system_error(error, std::generic_category(), "Cannot create a udev context");
    }
    return context;
}

HidrawNode lookUpHidrawNode(udev& context, const std::string& path) {
    HidrawNode node;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        node.error = errno;
        return node;
    }
    if (!S_ISCHR(status.st_mode)) {
        node.error = ENODEV;
        return node;
    }
    // Looked up by device number, not by name, so a symbolic link to the node works too: stat()
    // has followed it.
    const UdevDevice device(udev_device_new_from_devnum(&context, 'c', status.st_rdev));
    const char* subsystem = device ? udev_device_get_subsystem(device.get()) : nullptr;
    if (subsystem == nullptr || std::strcmp(subsystem, "hidraw") != 0) {
        node.error = ENODEV;
        return node;
    }

    // Parents belong to the device they were found from; no unref for them.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device.get(), "hid", nullptr);
    // Still a hidraw node, so the error stays 0 and only the details are absent.
    if (hid == nullptr) return node;
    if (const char* id = udev_device_get_property_value(hid, "HID_ID")) {
        node.attributes = parseHidId(id);
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hid, "usb", "usb_device");
        const char* release = usb ? udev_device_get_sysattr_value(usb, "bcdDevice") : nullptr;
        if (node.attributes && release != nullptr) {
            const auto value = parseHex(release);
            if (value && *value <= 0xFFFF)
                node.attributes->versionNumber = static_cast<std::uint16_t>(*value);
        }
    }
    if (const char* syspath = udev_device_get_syspath(hid))
        node.reportDescriptor = readDescriptor(std::string(syspath) + "/report_descriptor");
    return node;
}

}  // namespace zr80
