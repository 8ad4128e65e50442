#pragma once

// The platform's HID services as the device layer needs them: list the HID
// interfaces, open one, move whole reports with a time limit, and learn of
// interfaces arriving and going. hidapi with udev implements it for real
// devices, the emulated bus for the emulated ZR80; everything above runs
// unchanged on either.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "hid/connection_finding.h"
#include "hid/event_wait.h"

namespace zr80 {

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = 0;
};

// Report lengths in bytes, the report-ID byte included; 0: no such reports.
struct HidCaps {
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    std::uint16_t featureReportLength = 0;
    std::uint16_t usage = 0;
    std::uint16_t usagePage = 0;
};

// One open HID interface. Reports go whole, report-ID byte first, in both
// directions. Failures of the platform raise std::system_error with the
// system's text; time-outs are results, not errors.
class HidHandle {
  public:
    virtual ~HidHandle() = default;
    virtual HidAttributes attributes() = 0;
    virtual HidCaps caps() = 0;
    // Empty when the device gives none.
    virtual std::string productString() = 0;
    // Reads one input report into buf; the number of bytes it holds, 0 when
    // none came within timeoutMs.
    virtual std::size_t read(std::uint8_t* buf, std::size_t size, int timeoutMs) = 0;
    // Writes one output report; the number of bytes taken, 0 when the device
    // did not take it within timeoutMs.
    virtual std::size_t write(const std::uint8_t* buf, std::size_t size, int timeoutMs) = 0;
};

// The words of a device held by another program, with the holder's PID when
// it is known (not 0).
inline std::string deviceBusyText(int pid) {
    std::string text = "Das Gerät wird bereits von einem anderen Programm benutzt";
    if (pid != 0) text += " (PID " + std::to_string(pid) + ")";
    return text;
}

// The device is held by another program (its PID, 0 when unknown): open()
// throws it, and nothing is sent.
class HidDeviceBusy : public std::system_error {
  public:
    HidDeviceBusy(int holderPid, const std::string& path)
        : std::system_error(EBUSY, std::generic_category(), path),
          holderPid_(holderPid),
          text_(deviceBusyText(holderPid)) {}
    int holderPid() const { return holderPid_; }
    // deviceBusyText alone; the path stays with the system_error part.
    const char* what() const noexcept override { return text_.what(); }

  private:
    int holderPid_;
    std::runtime_error text_;  // copies without throwing
};

struct HidEvent {
    enum class Kind { arrival, removal };
    Kind kind;
    std::string path;
    bool operator==(const HidEvent&) const = default;
};

class HidBus {
  public:
    virtual ~HidBus() = default;
    // Paths of all present HID interfaces.
    virtual std::vector<std::string> enumerateDevicePaths() = 0;
    // What the bus knows of a path's USB identity without opening it (the
    // platform's enumeration tells it); nothing when it does not know. Lets
    // the search tell a ZR80 it may not open from no ZR80 at all.
    virtual std::optional<HidAttributes> attributesWithoutOpening(const std::string& path) = 0;
    // Opens a path; std::system_error when it cannot be opened, HidDeviceBusy
    // when another program holds the device.
    virtual std::unique_ptr<HidHandle> open(const std::string& path, bool read, bool write) = 0;
    // Waits up to timeoutMs (0: only looks) for arrivals or removals to be
    // waiting to be taken; true when they are. May be called from another
    // thread while this one uses the bus (the window watches it so). A bus
    // that reports no events waits the time and says false.
    virtual bool waitForEvents(int timeoutMs) { return idle_.wait(timeoutMs); }
    // Ends a waitForEvents() in progress in another thread (or else the
    // next one) at once, with false.
    virtual void interruptEventWait() { idle_.interrupt(); }
    // True when the bus reports arrivals and removals at all.
    virtual bool reportsEvents() const { return false; }
    // The arrivals and removals that have happened, oldest first; never blocks.
    virtual std::vector<HidEvent> takeEvents() = 0;
    // What the platform can tell about a ZR80's connection without opening
    // it: is one present, its node, who may open that node and what grants
    // it. Opening and asking the device are the caller's part.
    virtual std::vector<ConnectionFinding> platformFindings() = 0;
    // True for a bus whose device is emulated (--simulate): the tool marks
    // it wherever a real device would be named, so that nobody takes a
    // write to it for one to the field.
    virtual bool emulated() const { return false; }

  private:
    EventWait idle_;
};

}  // namespace zr80
