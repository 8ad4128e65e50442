/*
 * A FIFO in umockdev's testbed plays the /dev/hidrawN node, and the emulated device answers what a
 * program writes to it. A write goes through handleWrite() to the device, whose answer is queued
 * on the node for a later handleRead(), while signalInput() keeps the FIFO readable for poll().
 * The handlers run on umockdev's thread and must not take busMutex_, so a removal or restart they
 * cause goes into the task queue, which runTasks() empties on the fixture's thread. Where locks
 * nest, the order is busMutex_, deviceMutex_, taskMutex_, and no other lock is taken while
 * taskMutex_ is held.
 */
#include "support/umockdev_zr80.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "device/protocol.h"

namespace zr80::testing_support {

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";
// Appears only in the "dev" attribute and the MAJOR property; the node itself is a FIFO and has no
// device number.
constexpr int kHidrawMajor = 240;
// kReportSize counts the report-ID byte, which input reports here do not carry: 65 - 1 = 64.
constexpr std::size_t kInputLength = protocol::kReportSize - 1;

// Searches for a part of the name, so a full path or a list of several libraries in LD_PRELOAD
// matches too.
bool preloadActive() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

// A program that links the fixture and was started without umockdev's
// preload library starts itself again with it, before anything else runs.
// ctest sets it already; this serves a test program started by hand.
__attribute__((constructor)) void runWithPreload(int /*argc*/, char** argv, char** /*envp*/) {
    // The second test ends the attempts: if LD_PRELOAD did not survive the exec, the program would
    // otherwise start itself again forever.
    if (preloadActive() || std::getenv("ZR80_UMOCKDEV_REEXEC") != nullptr) return;
    // Points into the environment, so its text is copied into `preload` before setenv() replaces
    // the variable.
    const char* old = std::getenv("LD_PRELOAD");
    std::string preload = kPreload;
    // Libraries already asked for are kept behind umockdev's: "liba.so" becomes
    // "libumockdev-preload.so.0:liba.so".
    if (old != nullptr && *old != '\0') preload += std::string(":") + old;
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    ::setenv("ZR80_UMOCKDEV_REEXEC", "1", 1);  // once only, whatever exec makes of it
    ::execv("/proc/self/exe", argv);
    // Could not start again: the fixture refuses to work and says why.
}

// The ZR80's: vendor-defined, 64 bytes in and 64 out, no report IDs.
const std::vector<std::uint8_t> kZr80ReportDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x19, 0x01, 0x29, 0x40, 0x15, 0x00, 0x26, 0xFF,
    0x00, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x19, 0x01, 0x29, 0x40, 0x91, 0x02, 0xC0,
};

// A boot-protocol mouse: three buttons, X and Y.
const std::vector<std::uint8_t> kMouseDescriptor = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19,
    0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15,
    0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0,
};

// Masked to 16 bits, so the text has exactly four digits: 0xEE85 gives "ee85", or "EE85" with
// `upper`, and 0x0100 gives "0100".
std::string hex4(unsigned value, bool upper = false) {
    char text[8];
    std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", value & 0xFFFFu);
    return text;
}

// `result` is what the program's system call returns and `error` its errno. The client comes as
// void* because the header does not name umockdev's types.
void complete(void* client, long result, int error) {
    umockdev_ioctl_client_complete(static_cast<UMockdevIoctlClient*>(client), result, error);
}

using Caps = std::array<__user_cap_data_struct, 2>;

// Version 3 of the call passes each 64-bit set as two 32-bit halves, hence the two elements of
// Caps. Process ID 0 in the header means the calling thread.
bool capabilities(Caps& caps) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, caps.data()) == 0;
}

bool setCapabilities(Caps& caps) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, caps.data()) == 0;
}

}  // namespace

// Defined here so that the header needs no umockdev include. The fixture owns the reference in
// `bed` and gives it up last, after the nodes that depend on it.
struct UmockdevZr80::Testbed {
    UMockdevTestbed* bed = nullptr;
    std::string root;
};

// A Node stays in nodes_ until the fixture ends, even after its removal: umockdev's signals hold
// its address, and a program may still have the path open. It lives on the heap, so growth of
// nodes_ does not move it.
struct UmockdevZr80::Node {
    UmockdevZr80* owner = nullptr;
    bool zr80 = false;
    std::string path;                   // /dev/hidrawN as the program sees it
    std::string backing;                // the FIFO in the testbed that stands for it
    std::vector<std::string> syspaths;  // USB device first, hidraw last
    std::vector<std::uint8_t> descriptor;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    // The fixture's end of the FIFO: a byte in it makes poll() on the
    // program's descriptor say readable.
    int side = -1;
    UMockdevIoctlBase* handler = nullptr;
    bool attached = false;

    // Under deviceMutex_.
    std::deque<std::array<std::uint8_t, kInputLength>> input;
    // Set when the device is pulled out, which can be before the sysfs entries go. Answers already
    // in `input` can still be read.
    bool gone = false;
    // Whether the FIFO holds its byte now. signalInput() compares against it, so there is at most
    // one byte however many answers wait.
    bool readable = false;
};

namespace {

// These three turn umockdev's C callbacks into member calls; `node` is the address addNode() gave
// when connecting the signal. TRUE says that the request has been dealt with.
gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer node) {
    auto* n = static_cast<UmockdevZr80::Node*>(node);
    return n->owner->handleIoctl(*n, client) ? TRUE : FALSE;
}
gboolean onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer node) {
    auto* n = static_cast<UmockdevZr80::Node*>(node);
    return n->owner->handleRead(*n, client) ? TRUE : FALSE;
}
gboolean onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer node) {
    auto* n = static_cast<UmockdevZr80::Node*>(node);
    return n->owner->handleWrite(*n, client) ? TRUE : FALSE;
}

}  // namespace

UmockdevZr80::UmockdevZr80() : testbed_(std::make_unique<Testbed>()) {
    if (!preloadActive())
        throw std::runtime_error(std::string("umockdev's preload library is not loaded: run with "
                                             "LD_PRELOAD=") +
                                 kPreload + " or under umockdev-wrapper");
    testbed_->bed = umockdev_testbed_new();
    if (testbed_->bed == nullptr) throw std::runtime_error("cannot make a umockdev testbed");
    gchar* root = umockdev_testbed_get_root_dir(testbed_->bed);
    testbed_->root = root;
    g_free(root);
    const std::string dev = testbed_->root + "/dev";
    // mkfifo() in addNode() does not create missing folders, so the testbed's /dev has to exist
    // before the first node.
    g_mkdir_with_parents(dev.c_str(), 0755);
    // Started last, when testbed_ is filled in and nothing more can throw: destroying a
    // std::thread that is still joinable would end the program.
    worker_ = std::thread([this] { runTasks(); });
}

UmockdevZr80::~UmockdevZr80() {
    {
        const std::lock_guard lock(taskMutex_);
        // Also wakes runTasks() out of a restart delay, so the join below does not have to sit it
        // out.
        stopping_ = true;
        tasks_.clear();
    }
    taskChanged_.notify_all();
    worker_.join();
    // Has to run on the thread that called refuseAccess(true), since capabilities belong to a
    // thread.
    refuseAccess(false);
    for (auto& node : nodes_) {
        // The handler is detached before its Node is destroyed, because the callbacks use the
        // Node's address.
        if (node->attached)
            umockdev_testbed_detach_ioctl(testbed_->bed, node->path.c_str(), nullptr);
        if (node->handler != nullptr) g_object_unref(node->handler);
        if (node->side >= 0) ::close(node->side);
    }
    g_object_unref(testbed_->bed);
}

// ------------------------------------------------------------------ nodes --

UmockdevZr80::Node& UmockdevZr80::addNode(bool zr80, std::uint16_t vendor, std::uint16_t product,
                                          std::uint16_t release, const std::string& name,
                                          const std::vector<std::uint8_t>& descriptor) {
    // The caller holds busMutex_. The devices are added from the USB device down to hidraw, each
    // one taking the path returned for the one before as its parent.
    UMockdevTestbed* bed = testbed_->bed;
    auto owned = std::make_unique<Node>();
    Node& node = *owned;
    node.owner = this;
    node.zr80 = zr80;
    node.vendor = vendor;
    node.product = product;
    node.descriptor = descriptor;
    // Numbers are not reused. The first node gets number 0, hence "hidraw0", port "1-2", devnum
    // "2" and "240:0"; for a mouse plugged in first the HID name is "0003:1234:5678.0001" and the
    // phys path ends in "-2/input0".
    const int number = nextNumber_++;
    const std::string hidraw = "hidraw" + std::to_string(number);
    node.path = "/dev/" + hidraw;
    node.backing = testbed_->root + node.path;

    const std::string port = "1-" + std::to_string(nextUsbPort_++);
    const std::string devnum = std::to_string(number + 2);
    const std::string productEnv = hex4(vendor) + "/" + hex4(product) + "/" + hex4(release);
    // The arguments after the parent are two lists of name and value pairs, each closed by a
    // nullptr: sysfs attributes first, then uevent properties.
    gchar* usb = umockdev_testbed_add_device(
        bed, "usb", port.c_str(), nullptr, "idVendor", hex4(vendor).c_str(), "idProduct",
        hex4(product).c_str(), "bcdDevice", hex4(release).c_str(), "manufacturer",
        zr80 ? "ZR80" : "Generic", "product", name.c_str(), "busnum", "1", "devnum", devnum.c_str(),
        nullptr, "DEVTYPE", "usb_device", "PRODUCT", productEnv.c_str(), "BUSNUM", "001", "DEVNUM",
        devnum.c_str(), nullptr);
    const std::string interfaceName = port + ":1.0";
    gchar* interface = umockdev_testbed_add_device(
        bed, "usb", interfaceName.c_str(), usb, "bInterfaceNumber", "00", "bInterfaceClass", "03",
        nullptr, "DEVTYPE", "usb_interface", "INTERFACE", "3/0/0", nullptr);
    const std::string hidName = "0003:" + hex4(vendor, true) + ":" + hex4(product, true) + "." +
                                hex4(static_cast<unsigned>(number + 1), true);
    const std::string hidId = "0003:0000" + hex4(vendor, true) + ":0000" + hex4(product, true);
    const std::string phys = "usb-0000:00:14.0-" + port.substr(2) + "/input0";
    gchar* hid = umockdev_testbed_add_device(bed, "hid", hidName.c_str(), interface, nullptr,
                                             "HID_ID", hidId.c_str(), "HID_NAME", name.c_str(),
                                             "HID_PHYS", phys.c_str(), "HID_UNIQ", "", nullptr);
    std::vector<guint8> bytes(descriptor.begin(), descriptor.end());
    // Has to be in place before the hidraw device is announced, since a program woken by that
    // event may read it at once.
    umockdev_testbed_set_attribute_binary(bed, hid, "report_descriptor", bytes.data(),
                                          static_cast<gint>(bytes.size()));

    // The node exists and answers before the hidraw device is added, which
    // announces it.
    ::unlink(node.backing.c_str());
    if (::mkfifo(node.backing.c_str(), 0666) != 0)
        throw std::runtime_error("cannot make " + node.backing + ": " + std::strerror(errno));
    // O_RDWR opens a FIFO on Linux without waiting for a second end, and keeps a writer on it so
    // that the program's poll() sees no hang-up. O_NONBLOCK keeps signalInput() from stalling
    // under deviceMutex_.
    node.side = ::open(node.backing.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (node.side < 0)
        throw std::runtime_error("cannot open " + node.backing + ": " + std::strerror(errno));
    // Comes after the open above: with refuse_ set the mode becomes 0, which would lock out the
    // fixture as well.
    applyAccess(node);
    node.handler = umockdev_ioctl_base_new();
    g_signal_connect_data(node.handler, "handle-ioctl", reinterpret_cast<GCallback>(onIoctl), &node,
                          nullptr, GConnectFlags{});
    g_signal_connect_data(node.handler, "handle-read", reinterpret_cast<GCallback>(onRead), &node,
                          nullptr, GConnectFlags{});
    g_signal_connect_data(node.handler, "handle-write", reinterpret_cast<GCallback>(onWrite), &node,
                          nullptr, GConnectFlags{});
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(bed, node.path.c_str(), node.handler, &error)) {
        std::string why = error != nullptr ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("cannot attach the handler to " + node.path + ": " + why);
    }
    node.attached = true;

    const std::string dev = std::to_string(kHidrawMajor) + ":" + std::to_string(number);
    gchar* raw = umockdev_testbed_add_device(bed, "hidraw", hidraw.c_str(), hid, "dev", dev.c_str(),
                                             nullptr, "DEVNAME", node.path.c_str(), "MAJOR",
                                             std::to_string(kHidrawMajor).c_str(), "MINOR",
                                             std::to_string(number).c_str(), nullptr);
    // unplugLocked() relies on this order: back() is the hidraw device, and walking backwards
    // removes children before their parents.
    for (gchar* p : {usb, interface, hid, raw}) {
        node.syspaths.emplace_back(p);
        g_free(p);
    }
    // Moving the pointer leaves the Node where it is, so `node` stays valid for the return.
    nodes_.push_back(std::move(owned));
    return node;
}

void UmockdevZr80::applyAccess(Node& node) const {
    // The foreign mouse keeps its permissions. A changed mode affects later opens only;
    // descriptors already open go on working.
    if (node.zr80) ::chmod(node.backing.c_str(), refuse_ ? 0 : 0666);
}

void UmockdevZr80::signalInput(Node& node) {
    // The caller holds deviceMutex_. With two answers queued, the first puts the byte in and the
    // second changes nothing; the first read leaves the byte and the second takes it out. On a
    // node that is gone the byte stays, so poll() wakes the program to meet ENODEV.
    const bool want = node.gone || !node.input.empty();
    if (want == node.readable) return;
    char byte = 1;
    const ssize_t done = want ? ::write(node.side, &byte, 1) : ::read(node.side, &byte, 1);
    // The state follows the FIFO only if the byte really moved; otherwise the next call tries
    // again.
    if (done == 1) node.readable = want;
}

std::string UmockdevZr80::plugLocked() {
    // The caller holds busMutex_.
    if (zr80Node_ != nullptr) {
        // Copied out so that deviceMutex_ is free again: unplugLocked() takes it itself, and
        // locking it twice on one thread would deadlock.
        bool gone = false;
        {
            const std::lock_guard lock(deviceMutex_);
            gone = zr80Node_->gone;
        }
        // If the old node is removed here, its task may still be queued. runTasks() then sees that
        // the task names another node and leaves the new one alone.
        if (!gone) return zr80Node_->path;
        // Pulled out by a request, its removal not yet carried out: now.
        unplugLocked();
    }
    std::uint16_t vendor = 0;
    std::uint16_t release = 0;
    {
        // Released before addNode(), which calls into umockdev and must not hold up the handlers.
        const std::lock_guard lock(deviceMutex_);
        const sim::DeviceSettings& s = device_.settings();
        vendor = s.vendorId;
        const sim::Version v = s.mode == sim::RunMode::bootloader ? s.bootloader : s.firmware;
        // High byte, then low byte: version 1.2 gives 0x0102, shown as "0102" in bcdDevice.
        release = static_cast<std::uint16_t>(v.high << 8 | v.low);
    }
    Node& node =
        addNode(true, vendor, protocol::kProductId, release, "ZR80", kZr80ReportDescriptor);
    zr80Node_ = &node;
    zr80Paths_.push_back(node.path);
    return node.path;
}

void UmockdevZr80::unplugLocked() {
    Node* node = zr80Node_;
    if (node == nullptr) return;
    zr80Node_ = nullptr;
    {
        const std::lock_guard lock(deviceMutex_);
        // Set before the "remove" event goes out, so a program reacting to it already finds reads
        // and writes failing once the queue is empty.
        node->gone = true;
        signalInput(*node);
    }
    // Sent while the sysfs entry still stands; the loop then takes the entries away from hidraw up
    // to the USB device.
    umockdev_testbed_uevent(testbed_->bed, node->syspaths.back().c_str(), "remove");
    for (auto it = node->syspaths.rbegin(); it != node->syspaths.rend(); ++it)
        umockdev_testbed_remove_device(testbed_->bed, it->c_str());
    ::unlink(node->backing.c_str());
}

std::string UmockdevZr80::plug() {
    const std::lock_guard lock(busMutex_);
    return plugLocked();
}

void UmockdevZr80::unplug() {
    {
        const std::lock_guard lock(taskMutex_);
        // Reaches only the tasks still waiting. One that runTasks() has already taken is stopped
        // by the counter below. The two mutexes are taken one after the other, not nested.
        tasks_.clear();
        ++cancelled_;
    }
    const std::lock_guard lock(busMutex_);
    unplugLocked();
}

bool UmockdevZr80::present() const {
    const std::lock_guard lock(busMutex_);
    // Can still be true just after a write failed through unplugAtRequest(), until the fixture's
    // thread has carried out the removal.
    return zr80Node_ != nullptr;
}

std::string UmockdevZr80::nodePath() const {
    const std::lock_guard lock(busMutex_);
    return zr80Paths_.empty() ? std::string() : zr80Paths_.back();
}

std::vector<std::string> UmockdevZr80::nodePaths() const {
    const std::lock_guard lock(busMutex_);
    return zr80Paths_;
}

std::string UmockdevZr80::plugForeignDevice() {
    const std::lock_guard lock(busMutex_);
    // Shares the ZR80's numbering, so plugged in first it takes hidraw0 and the ZR80 hidraw1.
    // zr80Node_ is not touched, so unplug() passes the mouse by.
    return addNode(false, 0x1234, 0x5678, 0x0100, "USB optical mouse", kMouseDescriptor).path;
}

void UmockdevZr80::unplugAtRequest(std::uint64_t n) {
    const std::lock_guard lock(deviceMutex_);
    // Turned into an absolute count: after 5 requests, n = 1 stores 6, which the next accepted
    // write reaches. 0 calls a planned removal off.
    unplugAt_ = n == 0 ? 0 : requests_ + n;
}

std::uint64_t UmockdevZr80::requestCount() const {
    const std::lock_guard lock(deviceMutex_);
    return requests_;
}

std::vector<std::uint8_t> UmockdevZr80::lastOutputReport() const {
    const std::lock_guard lock(deviceMutex_);
    return lastOutput_;
}

void UmockdevZr80::refuseAccess(bool refuse) {
    {
        const std::lock_guard lock(busMutex_);
        // Kept for later nodes too: addNode() applies it when the device comes back.
        refuse_ = refuse;
        if (zr80Node_ != nullptr) applyAccess(*zr80Node_);
    }
    // The check for saved values keeps a second refuseAccess(true) from overwriting the original
    // set with the reduced one.
    if (refuse && !savedCapabilities_) {
        Caps caps{};
        if (!capabilities(caps)) return;
        std::vector<std::uint32_t> saved;
        // Three words for each half, six in all; the restoring loop below finds those of half i at
        // 3 * i, so half 1 is at 3, 4 and 5.
        for (const auto& c : caps)
            saved.insert(saved.end(), {c.effective, c.permitted, c.inheritable});
        constexpr std::uint32_t kPassOver = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if ((caps[0].effective & kPassOver) == 0) return;  // nothing to give up
        // Only the effective set loses the bits. They stay in the permitted set, which is what
        // lets the thread raise them again later.
        caps[0].effective &= ~kPassOver;
        if (setCapabilities(caps)) savedCapabilities_ = std::move(saved);
    } else if (!refuse && savedCapabilities_) {
        Caps caps{};
        for (std::size_t i = 0; i < caps.size(); ++i) {
            caps[i].effective = (*savedCapabilities_)[3 * i];
            caps[i].permitted = (*savedCapabilities_)[3 * i + 1];
            caps[i].inheritable = (*savedCapabilities_)[3 * i + 2];
        }
        setCapabilities(caps);
        savedCapabilities_.reset();
    }
}

// ---------------------------------------------------------------- handlers --

bool UmockdevZr80::handleIoctl(Node& node, void* client) {
    auto* c = static_cast<UMockdevIoctlClient*>(client);
    {
        const std::lock_guard lock(deviceMutex_);
        // The lock covers only this flag; the descriptor and IDs read further down do not change
        // once the node has been added.
        if (node.gone) {
            complete(client, -1, ENODEV);
            return true;
        }
    }
    const gulong request = umockdev_ioctl_client_get_request(c);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(c);
    const auto size = static_cast<int>(node.descriptor.size());
    if (request == HIDIOCGRDESCSIZE) {
        // Follows the pointer the program passed to its int; a null result means that memory
        // cannot be reached, and the call fails with EFAULT.
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), nullptr);
        if (data == nullptr) {
            complete(client, -1, EFAULT);
            return true;
        }
        std::memcpy(data->data, &size, sizeof size);
        complete(client, 0, 0);
        g_object_unref(data);
        return true;
    }
    if (request == HIDIOCGRDESC) {
        UMockdevIoctlData* data =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), nullptr);
        if (data == nullptr) {
            complete(client, -1, EFAULT);
            return true;
        }
        hidraw_report_descriptor d{};
        std::memcpy(&d, data->data, sizeof d);
        // As the kernel: the caller says how much it wants.
        if (d.size > HID_MAX_DESCRIPTOR_SIZE - 1) {
            complete(client, -1, EINVAL);
        } else {
            // Never more than either side has: of the ZR80's 29 bytes, a caller asking for 10 gets
            // 10, and one asking for 100 gets 29.
            const std::size_t n = std::min<std::size_t>(d.size, node.descriptor.size());
            std::memcpy(data->data + offsetof(hidraw_report_descriptor, value),
                        node.descriptor.data(), n);
            complete(client, 0, 0);
        }
        g_object_unref(data);
        return true;
    }
    if (request == HIDIOCGRAWINFO) {
        UMockdevIoctlData* data =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_devinfo), nullptr);
        if (data == nullptr) {
            complete(client, -1, EFAULT);
            return true;
        }
        hidraw_devinfo info{};
        info.bustype = 3;  // BUS_USB
        info.vendor = static_cast<__s16>(node.vendor);
        // The kernel's struct has signed fields. 0xEE85 becomes -4475 there, with the same 16
        // bits, so a reader casting back gets the ID again.
        info.product = static_cast<__s16>(node.product);
        std::memcpy(data->data, &info, sizeof info);
        complete(client, 0, 0);
        g_object_unref(data);
        return true;
    }
    complete(client, -1, EINVAL);
    return true;
}

bool UmockdevZr80::handleRead(Node& node, void* client) {
    UMockdevIoctlData* buffer =
        umockdev_ioctl_client_get_arg(static_cast<UMockdevIoctlClient*>(client));
    const std::lock_guard lock(deviceMutex_);
    // Looked at before `gone`, so answers sent before a pull-out are still delivered.
    if (!node.input.empty()) {
        const std::size_t room =
            buffer->data_len > 0 ? static_cast<std::size_t>(buffer->data_len) : 0;
        // One read takes one report: with room for 65 bytes it gets 64, with room for 8 it gets
        // the first 8 and pop_front() drops the other 56.
        const std::size_t n = std::min(room, kInputLength);
        std::memcpy(buffer->data, node.input.front().data(), n);
        node.input.pop_front();
        // Done before the read completes, so that a poll() right after it sees the new state.
        signalInput(node);
        complete(client, static_cast<long>(n), 0);
    } else {
        complete(client, -1, node.gone ? ENODEV : EAGAIN);
    }
    return true;
}

bool UmockdevZr80::handleWrite(Node& node, void* client) {
    UMockdevIoctlData* buffer =
        umockdev_ioctl_client_get_arg(static_cast<UMockdevIoctlClient*>(client));
    const auto length = buffer->data_len > 0 ? static_cast<std::size_t>(buffer->data_len) : 0;
    const std::lock_guard lock(deviceMutex_);
    if (node.gone) {
        complete(client, -1, ENODEV);
        return true;
    }
    if (!node.zr80) {  // the mouse takes nothing in
        complete(client, -1, EINVAL);
        return true;
    }
    // Returns before the lines below, so a malformed write is neither counted nor kept as the last
    // output.
    if (length != protocol::kReportSize || buffer->data[0] != 0) {
        complete(client, -1, EINVAL);
        return true;
    }
    lastOutput_.assign(buffer->data, buffer->data + length);
    ++requests_;
    if (unplugAt_ != 0 && requests_ == unplugAt_) {
        // Disarmed after one use. The request that sets it off has been counted and recorded, but
        // does not reach the device.
        unplugAt_ = 0;
        node.gone = true;
        signalInput(node);
        // Removing the sysfs entries needs busMutex_, so that part is left to the fixture's
        // thread; `gone` already makes the node fail. The mode is not used for an unplug.
        schedule({Task::Kind::unplug, sim::RunMode::application, &node});
        complete(client, -1, ENODEV);
        return true;
    }
    sim::Report request{};
    std::copy(buffer->data, buffer->data + length, request.begin());
    const sim::EmulatedZr80::Outcome outcome = device_.handleRequest(request);
    if (outcome.answer) {
        std::array<std::uint8_t, kInputLength> in{};
        // Skips the answer's report-ID byte.
        std::copy(outcome.answer->begin() + 1, outcome.answer->end(), in.begin());
        node.input.push_back(in);
        signalInput(node);
    }
    // The device restarts once its answer is out.
    if (outcome.restartInto) schedule({Task::Kind::restart, *outcome.restartInto, &node});
    // Comes after the answer is queued, so the program can find it as soon as its write returns.
    complete(client, static_cast<long>(length), 0);
    return true;
}

// ------------------------------------------------------ the fixture's thread --

void UmockdevZr80::schedule(Task task) {
    {
        const std::lock_guard lock(taskMutex_);
        tasks_.push_back(task);
    }
    // The worker and waitUntilSettled() wait on the same condition variable, so waking just one
    // could pick the wrong one.
    taskChanged_.notify_all();
}

void UmockdevZr80::restart(sim::RunMode mode) {
    const std::lock_guard lock(busMutex_);
    // Tied to the node present now; if that one has been replaced when its turn comes, the task
    // does nothing.
    if (zr80Node_ != nullptr) schedule({Task::Kind::restart, mode, zr80Node_});
}

void UmockdevZr80::setRestartDelayMs(int ms) {
    const std::lock_guard lock(taskMutex_);
    // A negative delay counts as 0. A restart already taken up keeps the delay it started with.
    restartDelayMs_ = std::max(0, ms);
}

bool UmockdevZr80::waitUntilSettled(int timeoutMs) {
    std::unique_lock lock(taskMutex_);
    // An empty queue is not enough: runTasks() removes a task before carrying it out, and
    // taskRunning_ covers the time until it is done.
    return taskChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return tasks_.empty() && !taskRunning_; });
}

void UmockdevZr80::runTasks() {
    std::unique_lock lock(taskMutex_);
    for (;;) {
        taskChanged_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        const Task task = tasks_.front();
        tasks_.pop_front();
        taskRunning_ = true;
        // Read under the same lock that took the task, so any unplug() from here on makes the
        // counter differ.
        const std::uint64_t cancelledBefore = cancelled_;
        const int delay = restartDelayMs_;
        // Holding taskMutex_ while taking busMutex_ would reverse the order restart() uses and
        // could deadlock.
        lock.unlock();
        bool restarted = false;  // a device that is not there does not restart
        {
            const std::lock_guard bus(busMutex_);
            const bool present = zr80Node_ != nullptr && zr80Node_ == task.node;
            if (present) unplugLocked();
            if (task.kind == Task::Kind::restart && present) {
                const std::lock_guard device(deviceMutex_);
                // Switched before the delay, so plugLocked() later reads the version of the
                // program now running.
                device_.restart(task.mode);
                restarted = true;
            }
        }
        lock.lock();
        if (restarted) {
            // The predicate looks at stopping_ alone, so newly queued tasks do not cut the delay
            // short.
            taskChanged_.wait_for(lock, std::chrono::milliseconds(delay),
                                  [this] { return stopping_; });
            // If the counter was 0 at the start and unplug() ran during the delay, it is now 1 and
            // the device stays out.
            if (!stopping_ && cancelled_ == cancelledBefore) {
                lock.unlock();
                try {
                    const std::lock_guard bus(busMutex_);
                    // If a test called plug() in the meantime, this finds the device present and
                    // adds no second node.
                    plugLocked();
                } catch (const std::exception& e) {
                    // The device stays away; the test sees no arrival.
                    std::fprintf(stderr, "umockdev ZR80: no restart: %s\n", e.what());
                }
                lock.lock();
            }
        }
        taskRunning_ = false;
        // Wakes waitUntilSettled(), whose condition may have just become true.
        taskChanged_.notify_all();
    }
}

}  // namespace zr80::testing_support
