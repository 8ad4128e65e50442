#pragma once

// A ZR80 on the machine's real HID path, without hardware: umockdev builds a
// sysfs tree (USB device, interface, HID device with its report descriptor,
// hidraw node) and a /dev/hidrawN node whose reads, writes, poll and ioctls
// are answered by an emulated ZR80. The Linux bus (hidapi on hidraw, udev and
// its monitor, the device lock) runs unchanged on top of it.
//
// umockdev's preload library must be loaded in the process: ctest sets it,
// and a program linking this file that was started without it starts itself
// again with it (LD_PRELOAD=libumockdev-preload.so.0). While the fixture
// lives, /sys and /dev of the process are the testbed's.
//
// What the node does:
// - An output report must be 65 bytes with report ID 0 (the device numbers
//   no reports); the device gets the 64 bytes behind it. Anything else fails
//   with EINVAL.
// - The device's answer waits as an input report of 64 bytes; poll() says
//   readable while one waits. A read with none waiting gives EAGAIN, which
//   hidapi takes as "nothing came".
// - HIDIOCGRDESCSIZE, HIDIOCGRDESC and HIDIOCGRAWINFO answer from the
//   descriptor and the USB identity; other ioctls fail with EINVAL.
// - A node that went keeps giving the answers it had sent, then fails reads
//   and writes with ENODEV.
// - The device's switch requests (boot loader, application) re-enumerate it:
//   its node goes with a "remove" uevent, and after the restart delay it
//   comes back under the next node path with an "add" uevent, carried out by
//   the fixture's own thread.
//
// Not emulated: fstat() on an open node (umockdev's preload does not wrap
// it) gives no device number, so hidapi's hid_get_device_info() finds no
// device and the product string stays empty; the bus then takes vendor,
// product and release from udev. The kernel's POLLHUP on a removed node:
// here poll() says readable and the read fails with ENODEV.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/emulated_zr80.h"

namespace zr80::testing_support {

class UmockdevZr80 {
  public:
    // The testbed with nothing plugged in. std::runtime_error when umockdev's
    // preload library is not loaded or the testbed cannot be made.
    UmockdevZr80();
    // Ends the fixture's thread and removes the testbed; close every handle
    // of its nodes first.
    ~UmockdevZr80();
    UmockdevZr80(const UmockdevZr80&) = delete;
    UmockdevZr80& operator=(const UmockdevZr80&) = delete;

    // Plugs the ZR80 in under a new node (/dev/hidraw0, 1, ... counting up)
    // and announces it ("add"); its path. Does nothing but give the path when
    // it is present already. Its USB identity: the device settings' vendor,
    // product EE85, bcdDevice the version of the program it runs (high byte,
    // low byte).
    std::string plug();
    // Pulls it out at once: see the header's notes on a node that went; the
    // node and its sysfs entries are gone, "remove" is announced. A restart
    // under way is cancelled.
    void unplug();
    bool present() const;
    // The node it has, or had last; empty before the first plug.
    std::string nodePath() const;
    // Every node path it has had, oldest first.
    std::vector<std::string> nodePaths() const;

    // The device is pulled out when its request number `n` (counting from
    // now, 1 = the next) arrives: that request is not answered, the write
    // fails with ENODEV, and the node goes as unplug() does.
    void unplugAtRequest(std::uint64_t n);
    // Requests the device received, over all its nodes.
    std::uint64_t requestCount() const;
    // The last output report as it was written (65 bytes, report ID first);
    // empty before the first.
    std::vector<std::uint8_t> lastOutputReport() const;

    // Restarts the device into `mode` as its switch requests do: the node
    // goes now, and after the restart delay the device comes back under the
    // next node path; a device that is not plugged in stays out. Returns at
    // once; waitUntilSettled() waits for the end.
    void restart(sim::RunMode mode);
    // From a restart's removal to the arrival of the new node; 50 ms unless set.
    void setRestartDelayMs(int ms);
    // Waits up to timeoutMs until no restart or unplug is on its way; true
    // when none is.
    bool waitUntilSettled(int timeoutMs);

    // While set, opening the ZR80's nodes fails with EACCES: the nodes lose
    // their permissions, and a privileged process gives up the capabilities
    // that pass over them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) in the
    // calling thread only, which must be the one that opens (a program it
    // starts as root gets them back with exec). Cleared, or at the end of the
    // fixture, both come back. The device held by another program instead:
    // LockHolder (support/lock_holder.h) on nodePath().
    void refuseAccess(bool refuse);

    // Another HID interface on the bus: vendor 1234, product 5678, a mouse's
    // descriptor (input reports only); its node path. It stays to the end.
    std::string plugForeignDevice();

    // The emulated device. Its requests are handled on umockdev's thread and
    // its restarts on the fixture's: use it between exchanges, and after
    // waitUntilSettled() once a restart was asked for.
    sim::EmulatedZr80& device() { return device_; }

    struct Node;

  private:
    struct Task {
        enum class Kind { unplug, restart } kind;
        sim::RunMode mode = sim::RunMode::application;
        const Node* node = nullptr;  // the one it is for: a newer one stays
    };

    std::string plugLocked();
    void unplugLocked();
    Node& addNode(bool zr80, std::uint16_t vendor, std::uint16_t product, std::uint16_t release,
                  const std::string& name, const std::vector<std::uint8_t>& descriptor);
    void signalInput(Node& node);
    void applyAccess(Node& node) const;
    void schedule(Task task);
    void runTasks();

  public:
    // umockdev's handlers, called on its own thread; not for tests.
    bool handleIoctl(Node& node, void* client);
    bool handleRead(Node& node, void* client);
    bool handleWrite(Node& node, void* client);

  private:
    struct Testbed;
    std::unique_ptr<Testbed> testbed_;
    sim::EmulatedZr80 device_;

    // Guards the testbed (plug, unplug and the node list); held apart from
    // deviceMutex_, because umockdev may wait for its own thread, on which
    // the handlers take deviceMutex_.
    mutable std::mutex busMutex_;
    std::vector<std::unique_ptr<Node>> nodes_;
    Node* zr80Node_ = nullptr;  // the present one, or nullptr
    std::vector<std::string> zr80Paths_;
    int nextNumber_ = 0;
    int nextUsbPort_ = 2;
    bool refuse_ = false;
    std::optional<std::vector<std::uint32_t>> savedCapabilities_;

    // Guards the device, the counters and every node's input queue.
    mutable std::mutex deviceMutex_;
    std::uint64_t requests_ = 0;
    std::uint64_t unplugAt_ = 0;
    std::vector<std::uint8_t> lastOutput_;

    // The fixture's thread: restarts and unplugs asked for by requests.
    std::mutex taskMutex_;
    std::condition_variable taskChanged_;
    std::deque<Task> tasks_;
    bool taskRunning_ = false;
    bool stopping_ = false;
    std::uint64_t cancelled_ = 0;  // unplug() calls: a restart on its way stays out
    int restartDelayMs_ = 50;
    std::thread worker_;
};

}  // namespace zr80::testing_support
