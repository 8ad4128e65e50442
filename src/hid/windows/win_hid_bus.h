#pragma once

// The HID bus of real devices on Windows: the device setup services list the
// HID interfaces, hid.dll tells their identity and report lengths, overlapped
// file I/O moves the reports, and cfgmgr32's notifications tell arrivals and
// removals.
//
// Paths are the interface paths (\\?\hid#vid_04d8&pid_ee85#...#{4d1e55b2-...})
// in lower case, the same text in enumeration and in events. Reports go whole
// in both directions, report-ID byte first, as Windows gives and takes them.
//
// - An interface is opened sharing reading only: while this program has it
//   open, another program cannot open it for writing (open() there throws
//   HidDeviceBusy, its holder unknown), and this program cannot open it for
//   writing while another one writes to it. Within the program, handles of
//   one path share one file.
// - Keyboards and mice cannot be opened (the system holds them); their
//   identity is still known without opening.
// - A read or write that does not end within its time is cancelled, and the
//   call returns 0 once the cancelled transfer has ended.
// - Without cfgmgr32's notifications (before Windows 8, under wine) the bus
//   reports no events; notificationError() says why.

#include <memory>
#include <string>

#include "hid/hid_bus.h"

namespace zr80 {

class WinHidBus final : public HidBus {
  public:
    // Registers for the notifications; a registration that fails only
    // leaves the bus without events.
    WinHidBus();
    // Unregisters; waits for a notification being delivered to end.
    ~WinHidBus() override;
    WinHidBus(const WinHidBus&) = delete;
    WinHidBus& operator=(const WinHidBus&) = delete;

    // std::system_error when the device setup services fail.
    std::vector<std::string> enumerateDevicePaths() override;
    // Opens the path without any access (allowed for every HID interface)
    // and asks its attributes.
    std::optional<HidAttributes> attributesWithoutOpening(const std::string& path) override;
    // std::system_error with the system's text (ERROR_FILE_NOT_FOUND for a
    // path that is not there, ERROR_ACCESS_DENIED for a keyboard, ...);
    // HidDeviceBusy when another program holds a ZR80 for writing. Handles
    // may outlive the bus.
    std::unique_ptr<HidHandle> open(const std::string& path, bool read, bool write) override;
    bool waitForEvents(int timeoutMs) override;
    void interruptEventWait() override;
    bool reportsEvents() const override;
    std::vector<HidEvent> takeEvents() override;
    std::vector<ConnectionFinding> platformFindings() override;

    // Why the bus reports no events (in English, for the log); empty when it
    // does.
    std::string notificationError() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zr80
