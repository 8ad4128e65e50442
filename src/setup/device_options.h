#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/report_trace.h"
#include "hid/hid_bus.h"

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

// The bus the options ask for: the emulated device with --simulate, the
// machine's HID devices otherwise; its report trace when --trace names a
// file. `warnings` gets what the caller should log.
struct DeviceSetup {
    std::unique_ptr<HidBus> bus;
    std::unique_ptr<device::ReportTrace> trace;
};
DeviceSetup makeDeviceSetup(const DeviceOptions& options, std::vector<std::string>& warnings);

}  // namespace zr80::setup
