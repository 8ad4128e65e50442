#pragma once

// The HID bus of real devices on Linux: hidapi on its hidraw backend moves
// the reports, udev tells arrivals and removals. Paths are the hidraw device
// nodes (/dev/hidrawN), the same text in enumeration and in events.
//
// Reports keep the 65-byte layout in both directions: on an interface
// without numbered reports the layer puts the report ID 0 in front of what
// it reads, and the kernel drops it from what is written.
//
// Limits of hidraw worth knowing:
// - A node is always opened for reading and writing, whatever open() asks;
//   a handle refuses (EBADF) the direction it was not opened for, but
//   opening needs both permissions. EACCES from open() means the node's
//   permissions keep the user out (see packaging/70-zr80.rules).
// - write() cannot be bounded by its time limit: the kernel's own limit on
//   the USB transfer applies (a few seconds); when it runs out the write
//   reports 0 bytes taken.
// - An open handle holds a record lock on its node (see device_lock.h), so a
//   second program's open() fails with HidDeviceBusy naming this one. Within
//   the program the lock lasts only while every handle of the node stays
//   open: closing one releases it for all.

#include <memory>
#include <string>

#include "hid/hid_bus.h"

namespace zr80 {

class HidapiBus final : public HidBus {
  public:
    // Starts hidapi (once for all buses and their handles) and udev's
    // monitor. std::system_error when hidapi or udev cannot be started; a
    // monitor that cannot be set up only leaves the bus without events.
    HidapiBus();
    ~HidapiBus() override;
    HidapiBus(const HidapiBus&) = delete;
    HidapiBus& operator=(const HidapiBus&) = delete;

    std::vector<std::string> enumerateDevicePaths() override;
    // From udev and sysfs: works for nodes the user may not open.
    std::optional<HidAttributes> attributesWithoutOpening(const std::string& path) override;
    // ENOENT for a path that does not exist, ENODEV for one that is no
    // hidraw node, EACCES when permissions refuse it; the text names the path.
    // HidDeviceBusy when another program has the node open through this
    // layer. Handles may outlive the bus.
    std::unique_ptr<HidHandle> open(const std::string& path, bool read, bool write) override;
    // On udev's monitor; interruptEventWait() ends a wait from any thread.
    bool waitForEvents(int timeoutMs) override;
    void interruptEventWait() override;
    bool reportsEvents() const override;
    std::vector<HidEvent> takeEvents() override;
    // From sysfs, the node, the udev rules and logind's sessions (see
    // connection_check_linux.h).
    std::vector<ConnectionFinding> platformFindings() override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The version of the hidapi library the program runs with ("0.13.1"), and
// the one it was built against when they differ.
std::string hidapiVersion();

}  // namespace zr80
