#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hid/hid_bus.h"
#include "hid/report_trace.h"
#include "session/session.h"
#include "session/state_files.h"

namespace zr80::setup {

// The device options the window and the command-line tool share.
struct DeviceOptions {
    bool simulate = false;
    std::optional<int> simKind;  // --simulate=KIND
    std::string simState;        // --sim-state DIR
    std::string simFaults;       // --sim-fault FAULT[,FAULT...]
    std::string traceFile;       // --trace FILE
};

// Takes the device options out of `args` (the others stay, in order).
// Returns what is wrong with them, or nothing.
std::optional<std::string> takeDeviceOptions(std::vector<std::string>& args, DeviceOptions& out);

// The options' lines for --help.
const char* deviceOptionsHelp();

// Takes a warning that arises while the bus is in use, later than the set-up
// (an emulated device that cannot store its state); called on the thread
// that uses the bus, and at the bus's destruction.
using LateWarnings = std::function<void(const std::string&)>;

// The bus the options ask for: the emulated device with --simulate, the
// machine's HID devices otherwise; its report trace when --trace names a
// file. `warnings` gets what the caller should log now, `later` what comes
// up afterwards; without `later` those lines go to standard error, after the
// program's name, as a command-line tool prints its warnings. `later` must
// outlive the bus.
struct DeviceSetup {
    std::unique_ptr<HidBus> bus;
    std::unique_ptr<ReportTrace> trace;
    // The traces of the last device sessions the tool keeps for support;
    // none until keepTraces() is called.
    std::unique_ptr<KeptTraces> kept;
    // The emulated device's stored state was refused (a state file that is
    // not a regular file of its size, or damaged): the line that says why.
    // The bus then runs without the folder, which stays as it is.
    std::string stateRefusal;
    void keepTraces(const std::string& stateDir, FileFailure failed) {
        kept = std::make_unique<KeptTraces>(stateDir, std::move(failed));
    }
};
DeviceSetup makeDeviceSetup(const DeviceOptions& options, std::vector<std::string>& warnings,
                            LateWarnings later = {});

// Records every report of `session`'s device in the set-up's trace (when
// --trace named a file) and in its kept traces; a trace that can no longer
// be written is told once through `failed`, not left empty.
void attachTrace(DeviceSetup& setup, Session& session,
                 std::function<void(const std::string&)> failed);

// The version of the HID library (hidapi) the program runs with.
std::string hidLibraryVersion();

}  // namespace zr80::setup
