/*
 * Turns the device options of a command line into a bus to work with and, on request, a record of
 * its reports. takeDeviceOptions comes first and strips the options from the arguments;
 * makeDeviceSetup builds the bus from the result; attachTrace then connects the traces to a
 * session. Wrong arguments come back as an error text, while a USB bus that cannot start or a
 * trace file that cannot be opened costs only a warning, and the set-up still holds a bus.
 */
#include "setup/device_options.h"

#include <errno.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <iostream>
#include <stdexcept>

#ifdef _WIN32
#include "hid/windows/win_hid_bus.h"
#else
#include "hid/linux/hidapi_bus.h"
#endif
#include "base/utf8_path.h"
#include "hid/null_bus.h"
#include "sim/emulated_bus.h"
#include "sim/sim_faults.h"

namespace zr80::setup {

namespace {

// "--name=value" or "--name value": the value, or nothing when absent.
std::optional<std::string> valueOf(std::vector<std::string>& args, std::size_t& i,
                                   const std::string& name, std::string& error) {
    // Either form leaves one entry at args[i] for the caller to erase: "--trace=x" stays in its
    // slot, and of "--trace", "x" the name is erased so that "x" moves into it. `error` is set
    // only together with an empty result.
    const std::string& a = args[i];
    if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
    if (a != name) return std::nullopt;
    if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return std::nullopt;
    }
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    return args[i];
}

// Where a command-line tool's warnings go: "zr80ctl: ..." on standard error.
void printToStandardError(const std::string& warning) {
#ifdef _WIN32
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string program = utf8FromPath(pathFromUtf8(path).stem());
#else
    // glibc's global with the program's name, already without its folder.
    const std::string program = program_invocation_short_name;
#endif
    std::cerr << program << ": " << warning << '\n';
}

}  // namespace

std::optional<std::string> takeDeviceOptions(std::vector<std::string>& args, DeviceOptions& out) {
    std::size_t i = 0;
    // `i` moves on only past an argument that is kept. After a taken one is erased, the next
    // argument slides into the same index.
    while (i < args.size()) {
        const std::string& a = args[i];
        std::string error;
        if (a == "--simulate") {
            out.simulate = true;
        } else if (a.rfind("--simulate=", 0) == 0) {
            out.simulate = true;
            // 11 is the length of "--simulate=". The plain form leaves simKind alone, so the
            // default kind is chosen later.
            out.simKind = sim::parseSimKind(a.substr(11));
            if (!out.simKind)
                return "--simulate=KIND takes a device kind from 0 to 255, not '" + a.substr(11) +
                       "'";
        } else if (auto dir = valueOf(args, i, "--sim-state", error)) {
            out.simState = *dir;
        } else if (auto faults = valueOf(args, i, "--sim-fault", error)) {
            const sim::SimFaultList list = sim::parseSimFaults(*faults);
            if (!list.ok()) return "--sim-fault: " + list.error;
            // Repeated options add up: "drop@3" and then "noreturn" give "drop@3,noreturn". Each
            // list is checked by itself before it is joined.
            out.simFaults = out.simFaults.empty() ? *faults : out.simFaults + "," + *faults;
        } else if (auto file = valueOf(args, i, "--trace", error)) {
            out.traceFile = *file;
        } else if (!error.empty()) {
            // A name without its value also makes valueOf return nothing, so the chain runs on to
            // here; without this branch the name would stay among the ordinary arguments.
            return error;
        } else {
            ++i;
            continue;
        }
        if (!error.empty()) return error;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Checked only after the loop, because --sim-state may stand before --simulate.
    if (!out.simulate && (!out.simState.empty() || !out.simFaults.empty()))
        return "--sim-state and --sim-fault go with --simulate";
    return std::nullopt;
}

const char* deviceOptionsHelp() {
    return "Device options:\n"
           "  --simulate[=KIND]      use an emulated ZR80 instead of the USB devices\n"
           "                         (KIND 1 base device, 2 extension, 11 buzzer; default 1)\n"
           "  --sim-state DIR        the emulated device keeps its state in DIR\n"
           "                         (device.json, flash.bin; created when missing;\n"
           "                         a damaged one is refused and left as it is)\n"
           "  --sim-fault FAULT,...  faults of the emulated device: drop@N, badcheck@N,\n"
           "                         badcounter@N, unplug@N (N+ from request N on),\n"
           "                         stuckbits@ADDR, noreturn; sigint@N, sigterm@N: the\n"
           "                         program is stopped as request N reaches the device\n"
           "  --trace FILE           append every USB report to FILE: milliseconds since\n"
           "                         start, '>' sent or '<' received, a blank, 130 hex digits\n";
}

DeviceSetup makeDeviceSetup(const DeviceOptions& options, std::vector<std::string>& warnings,
                            LateWarnings later) {
    DeviceSetup s;
    if (options.simulate) {
        sim::SimOptions o;
        o.kind = options.simKind;
        o.stateDir = options.simState;
        // The parser's error is not looked at here, as takeDeviceOptions has passed every list
        // through the same parser; a caller that fills simFaults itself must check it first.
        o.faults = sim::parseSimFaults(options.simFaults).faults;
        std::string warning;
        auto bus = sim::makeEmulatedBus(o, warning);
        if (!warning.empty()) warnings.push_back(warning);
        // Has to be read before the move below, which leaves `bus` empty.
        s.stateRefusal = bus->stateRefusal();
        bus->setWarningSink(later ? std::move(later) : LateWarnings(printToStandardError));
        s.bus = std::move(bus);
    } else {
        try {
#ifdef _WIN32
            auto bus = std::make_unique<WinHidBus>();
            // Without the notifications a device plugged in later is not
            // seen until the program looks again.
            if (!bus->reportsEvents())
                warnings.push_back("USB: Ein- und Ausstecken wird nicht gemeldet (" +
                                   bus->notificationError() + ")");
            s.bus = std::move(bus);
#else
            s.bus = std::make_unique<HidapiBus>();
#endif
        } catch (const std::exception& e) {
            warnings.push_back(std::string("USB nicht verfügbar: ") + e.what());
            // Stands in for the bus that threw, so that callers need no null check.
            s.bus = std::make_unique<NullHidBus>();
        }
    }
    if (!options.traceFile.empty()) {
        s.trace = std::make_unique<ReportTrace>();
        std::string error;
        if (!s.trace->open(options.traceFile, error)) {
            warnings.push_back("--trace: " + error);
            // Without the object attachTrace records nothing for --trace.
            s.trace.reset();
        }
    }
    return s;
}

void attachTrace(DeviceSetup& setup, Session& session,
                 std::function<void(const std::string&)> failed) {
    // The recorder below holds these plain pointers, so the set-up's traces must outlive its use
    // by the session. keepTraces has to run before this call: a later one would not be seen, or
    // would destroy the object pointed to.
    ReportTrace* trace = setup.trace.get();
    KeptTraces* kept = setup.kept.get();
    if (!trace && !kept) return;
    session.setReportTrace(
        [trace, kept, failed = std::move(failed), said = false](
            char direction, const std::uint8_t* report, std::size_t size) mutable {
            if (kept) kept->record(direction, report, size);
            if (!trace) return;
            trace->record(direction, report, size);
            if (!said && !trace->error().empty()) {
                said = true;
                if (failed) failed("--trace: " + trace->error());
            }
        });
}

std::string hidLibraryVersion() {
#ifdef _WIN32
    return "Windows HID (hid.dll)";
#else
    return hidapiVersion();
#endif
}

}  // namespace zr80::setup
