#include "hid/linux/hidapi_bus.h"

#include <hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "base/shipped_udev_rule.h"
#include "hid/device_lock.h"
#include "hid/linux/connection_check_linux.h"
#include "hid/linux/udev_hidraw.h"
#include "hid/linux/udev_monitor.h"
#include "hid/report_descriptor.h"

namespace zr80 {

namespace {

// hid_init when the first bus starts, hid_exit when the last bus and the
// last of its handles are gone.
class HidapiLibrary {
  public:
    HidapiLibrary() {
        const std::lock_guard lock(mutex_);
        if (users_ == 0 && hid_init() != 0)
            throw std::system_error(EIO, std::generic_category(), "Cannot start hidapi");
        ++users_;
    }
    ~HidapiLibrary() {
        const std::lock_guard lock(mutex_);
        if (--users_ == 0) hid_exit();
    }
    HidapiLibrary(const HidapiLibrary&) = delete;
    HidapiLibrary& operator=(const HidapiLibrary&) = delete;

  private:
    static inline std::mutex mutex_;
    static inline int users_ = 0;
};

// hidapi's texts are wide strings (UTF-32 here).
std::string toUtf8(const wchar_t* text) {
    std::string out;
    if (text == nullptr) return out;
    for (; *text != L'\0'; ++text) {
        auto c = static_cast<std::uint32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct HidClose {
    void operator()(hid_device* device) const { hid_close(device); }
};
using HidDevice = std::unique_ptr<hid_device, HidClose>;

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

class HidapiHandle final : public HidHandle {
  public:
    HidapiHandle(std::shared_ptr<HidapiLibrary> library, HidDevice device, DeviceLock lock,
                 std::string path, bool read, bool write, std::optional<HidAttributes> attributes,
                 std::string product, ReportLayout reports)
        : library_(std::move(library)),
          device_(std::move(device)),
          lock_(std::move(lock)),
          path_(std::move(path)),
          read_(read),
          write_(write),
          attributes_(attributes),
          product_(std::move(product)),
          reports_(reports) {}

    HidAttributes attributes() override {
        if (!attributes_) fail(EIO, "Cannot retrieve the attributes of HID device " + path_);
        return *attributes_;
    }

    HidCaps caps() override { return reports_.caps; }

    std::string productString() override { return product_; }

    std::size_t read(std::uint8_t* buf, std::size_t size, int timeoutMs) override {
        if (!read_) fail(EBADF, "HID device " + path_ + " is not open for reading");
        checkSize(reports_.caps.inputReportLength, size, "input");

        // hidraw gives the report ID only on interfaces that number their
        // reports; otherwise it goes in front here.
        std::uint8_t* into = reports_.numberedReports ? buf : buf + 1;
        const std::size_t room = reports_.numberedReports ? size : size - 1;

        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        int wait = timeoutMs;
        int got = 0;
        for (;;) {
            errno = 0;
            got = hid_read_timeout(device_.get(), into, room, wait);
            if (got >= 0) break;
            const int error = errno;
            if (error == EINTR) {
                if (timeoutMs >= 0) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - Clock::now());
                    wait =
                        static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
                }
                continue;
            }
            // hidapi sets no errno when poll reports the node gone.
            fail(error != 0 ? error : ENODEV, "Cannot read from HID device " + path_);
        }
        if (got == 0) return 0;
        if (reports_.numberedReports) return static_cast<std::size_t>(got);
        buf[0] = 0;
        return static_cast<std::size_t>(got) + 1;
    }

    // The time limit cannot be applied to a hidraw write (see the header).
    std::size_t write(const std::uint8_t* buf, std::size_t size, int /*timeoutMs*/) override {
        if (!write_) fail(EBADF, "HID device " + path_ + " is not open for writing");
        checkSize(reports_.caps.outputReportLength, size, "output");
        errno = 0;
        const int put = hid_write(device_.get(), buf, size);
        if (put >= 0) return static_cast<std::size_t>(put);
        const int error = errno;
        if (error == ETIMEDOUT) return 0;
        fail(error != 0 ? error : EIO, "Cannot write to HID device " + path_);
    }

  private:
    // A buffer shorter than the report would cut it (reading) or send a
    // short one (writing); refused before any transfer.
    void checkSize(std::uint16_t reportLength, std::size_t size, const char* kind) const {
        if (reportLength == 0)
            fail(EOPNOTSUPP, "HID device " + path_ + " has no " + kind + " reports");
        if (size < reportLength)
            fail(EINVAL, "Buffer of " + std::to_string(size) + " bytes is shorter than the " +
                             kind + " report of " + std::to_string(reportLength) +
                             " bytes of HID device " + path_);
    }

    std::shared_ptr<HidapiLibrary> library_;  // declared first: outlives device_
    HidDevice device_;
    // Keeps other programs off the node while the handle lives. Closing
    // device_ would release it as well (a record lock belongs to the process
    // and the node), so both go together.
    DeviceLock lock_;
    std::string path_;
    bool read_;
    bool write_;
    std::optional<HidAttributes> attributes_;
    std::string product_;
    ReportLayout reports_;
};

}  // namespace

struct HidapiBus::Impl {
    std::shared_ptr<HidapiLibrary> library = std::make_shared<HidapiLibrary>();
    UdevContext udev = makeUdevContext();
    UdevHidrawMonitor monitor{*udev};
    // Written to end a wait early (interruptEventWait); -1 when it could not
    // be made, then waits run their time.
    int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    Impl() = default;
    ~Impl() {
        if (wake >= 0) ::close(wake);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

HidapiBus::HidapiBus() : impl_(std::make_unique<Impl>()) {}

HidapiBus::~HidapiBus() = default;

std::vector<std::string> HidapiBus::enumerateDevicePaths() {
    std::vector<std::string> paths;
    hid_device_info* list = hid_enumerate(0, 0);
    // An interface with several top-level collections is listed once per
    // collection, under the same path.
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        if (info->path == nullptr) continue;
        if (std::find(paths.begin(), paths.end(), info->path) == paths.end())
            paths.emplace_back(info->path);
    }
    hid_free_enumeration(list);
    return paths;
}

std::optional<HidAttributes> HidapiBus::attributesWithoutOpening(const std::string& path) {
    const HidrawNode node = lookUpHidrawNode(*impl_->udev, path);
    if (node.error != 0) return std::nullopt;
    return node.attributes;
}

std::unique_ptr<HidHandle> HidapiBus::open(const std::string& path, bool read, bool write) {
    const std::string what = "Cannot open HID device " + path;
    // hidapi must only see hidraw nodes: given another device that opens, it
    // frees memory it never allocated.
    const HidrawNode node = lookUpHidrawNode(*impl_->udev, path);
    if (node.error == ENODEV) fail(ENODEV, what + " (not a hidraw node)");
    if (node.error != 0) fail(node.error, what);

    errno = 0;
    HidDevice device(hid_open_path(path.c_str()));
    if (!device) {
        const int error = errno;
        if (error != 0) fail(error, what);
        fail(EIO, what + ": " + toUtf8(hid_error(nullptr)));
    }

    // Taken once the node has opened, so that a node that cannot be opened
    // fails as it always did. Another program's lock refuses the open and
    // nothing stays open; a node that opens but cannot be locked for another
    // reason is used without the lock, as before there was one.
    DeviceLock lock;
    try {
        lock = DeviceLock::acquire(path);
    } catch (const HidDeviceBusy&) {
        throw;
    } catch (const std::system_error&) {
    }

    // Taken now, while the device is surely there; later calls could find
    // its sysfs entries gone.
    std::optional<HidAttributes> attributes = node.attributes;
    std::string product;
    if (const hid_device_info* info = hid_get_device_info(device.get())) {
        attributes = HidAttributes{info->vendor_id, info->product_id, info->release_number};
        product = toUtf8(info->product_string);
    }
    return std::make_unique<HidapiHandle>(impl_->library, std::move(device), std::move(lock), path,
                                          read, write, attributes, std::move(product),
                                          reportLayoutOrFallback(node.reportDescriptor));
}

bool HidapiBus::waitForEvents(int timeoutMs) {
    // Polling an invalid descriptor only waits, so a bus without a monitor
    // waits its time as one without events should.
    pollfd p[2] = {{impl_->monitor.fd(), POLLIN, 0}, {impl_->wake, POLLIN, 0}};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        const int rc = ::poll(p, 2, static_cast<int>(std::max<long long>(0, left)));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        if (p[1].revents & POLLIN) {
            std::uint64_t count = 0;
            while (::read(impl_->wake, &count, sizeof count) > 0) {
            }
            return false;
        }
        return (p[0].revents & POLLIN) != 0;
    }
}

void HidapiBus::interruptEventWait() {
    const std::uint64_t one = 1;
    if (impl_->wake >= 0 && ::write(impl_->wake, &one, sizeof one) < 0) {
        // Full counter: a wake is waiting already.
    }
}

bool HidapiBus::reportsEvents() const {
    return impl_->monitor.fd() >= 0;
}

std::vector<HidEvent> HidapiBus::takeEvents() {
    return impl_->monitor.take();
}

std::vector<ConnectionFinding> HidapiBus::platformFindings() {
    return linuxConnectionFindings(LinuxPlaces::ofThisProcess(), kShippedUdevRule);
}

std::string hidapiVersion() {
    const std::string built = HID_API_VERSION_STR;
    const std::string running = hid_version_str();
    return running == built ? running : running + " (gebaut mit " + built + ")";
}

}  // namespace zr80
