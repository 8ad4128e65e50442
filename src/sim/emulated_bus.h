#pragma once

// An HID bus with one emulated ZR80 on it (and, for tests, any other HID
// interfaces such as a mouse). It behaves like the platform's bus where the
// tool can tell: answers take their time and can come late, a restarting
// device leaves and comes back under a new path, a vanished device fails
// reads and writes, and arrivals and removals can be waited for from any thread.
//
// Single-threaded like the tool: everything happens inside its calls; a read
// really waits (steady clock) for an answer that is on its way.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hid/hid_bus.h"
#include "sim/emulated_zr80.h"
#include "sim/sim_faults.h"

namespace zr80::sim {

// Another HID interface on the bus; the path becomes "sim:{name}#{n}".
struct OtherInterface {
    std::string name = "mouse";
    HidAttributes attributes{0x1234, 0x5678, 0x0100};
    HidCaps caps{5, 0, 0, 0x0002, 0x0001};
    std::string productString = "USB optical mouse";
    bool openable = true;  // many system interfaces refuse to be opened
};

class EmulatedBus final : public HidBus {
  public:
    // The ZR80 is present from the start under "sim:zr80#1", with default
    // settings and erased flash, its state in memory only.
    EmulatedBus();
    // Stores the device's state in its state folder, if it has one, and lets
    // the folder go.
    ~EmulatedBus() override;
    EmulatedBus(const EmulatedBus&) = delete;
    EmulatedBus& operator=(const EmulatedBus&) = delete;

    // --- HidBus ---------------------------------------------------------------
    std::vector<std::string> enumerateDevicePaths() override;
    std::optional<HidAttributes> attributesWithoutOpening(const std::string& path) override;
    // std::system_error ENOENT for a path that is not present, EACCES for an
    // interface that refuses to be opened, HidDeviceBusy for the ZR80 while
    // another program holds its state folder. Handles of a device that has
    // gone fail reads (once its delivered answers are read) and writes with
    // ENODEV.
    std::unique_ptr<HidHandle> open(const std::string& path, bool read, bool write) override;
    bool waitForEvents(int timeoutMs) override;
    void interruptEventWait() override;
    bool reportsEvents() const override { return true; }
    std::vector<HidEvent> takeEvents() override;
    // The emulated ZR80 plugged in or not, and where its state is kept; it
    // has no node, rules or seat.
    std::vector<ConnectionFinding> platformFindings() override;
    bool emulated() const override { return true; }

    // --- the emulated ZR80 ------------------------------------------------------
    EmulatedZr80& device();
    // The path it has, or had last while it is away.
    std::string zr80Path() const;
    bool zr80Present();
    // Pulls it out: a removal now, and no arrival until plugZr80. Cancels a
    // restart or an arrival that was on its way.
    void unplugZr80();
    // Plugs it in again under a new path; false when it is present or on its
    // way back already.
    bool plugZr80();
    // Requests written to it so far, over all handles.
    std::uint64_t requestCount() const;
    // From a restart's removal to the arrival; 300 ms unless set.
    void setRestartDelayMs(int ms);
    int restartDelayMs() const;
    // Replaces the faults (stuck bits go to the device at once).
    void setFaults(std::vector<SimFault> faults);
    const std::vector<SimFault>& faults() const;

    // --- other interfaces -----------------------------------------------------------
    // Plugs an interface in (arrival event at once) and gives its path.
    std::string plugInterface(const OtherInterface& plugged);
    // Removal event at once; false for a path that is not one of them.
    bool unplugInterface(const std::string& path);

    // --- state across runs ----------------------------------------------------------
    // Keeps the device's state in `dir` from now on (creating the folder when
    // missing) and loads it from there. The result says what was missing,
    // empty when all was read; a folder that cannot be made leaves the state
    // in memory.
    //
    // A state file that is not a regular file of its size, or whose content
    // is damaged, is refused (see loadDeviceState): the device then keeps
    // its defaults in memory, the folder is neither locked nor ever stored
    // into, and the result and stateRefusal() give the reason.
    //
    // The folder is locked for the bus's life (its .lock file): a folder
    // another program holds is neither loaded nor ever stored over, and the
    // ZR80 then refuses to open with HidDeviceBusy; the result says so.
    //
    // A clearPage or writeRow stores the words it changed in flash.bin before
    // its answer goes out (in place; a missing or damaged file is written
    // whole); when they cannot be stored the request goes unanswered.
    // Restarts and destruction store the whole state; a setOUTPUT that
    // changes an output stores device.json.
    std::string useStateDir(const std::string& dir);
    const std::string& stateDir() const;
    // Why the last useStateDir refused the folder's state; empty when it did
    // not.
    const std::string& stateRefusal() const;
    // Stores the state now; the error, empty on success or without a folder.
    std::string saveState();
    // What the last store (now, for a flash request, at a restart, after an
    // output change) reported.
    const std::string& lastSaveError() const;
    // Receives the error of a store that failed, as a line for the log: once,
    // not again while the following stores fail the same way. Called from
    // within the bus's calls and its destructor.
    void setWarningSink(std::function<void(const std::string&)> sink);

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

struct SimOptions {
    std::optional<int> kind = std::nullopt;  // overrides a stored kind; a new device is 1
    std::string stateDir = {};               // empty: state in memory only
    std::vector<SimFault> faults = {};
    int restartDelayMs = 300;
};

// The bus for the tool's --simulate options. `warning` receives what the
// caller should log (a state file that is missing, a kind that is not a
// byte); empty when there is nothing to say. A refused state is not among
// the warnings: the bus's stateRefusal() tells it.
std::unique_ptr<EmulatedBus> makeEmulatedBus(const SimOptions& options, std::string& warning);

// The KIND of --simulate=KIND: a whole number from 0 to 255.
std::optional<int> parseSimKind(std::string_view text);

}  // namespace zr80::sim
