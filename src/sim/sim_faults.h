#pragma once

// Faults the emulated ZR80 can be told to show, for tests and for trying the
// tool's error paths by hand. Written as a comma-separated list:
//
//   drop@N        the answer to request N never comes
//   badcheck@N    the answer to request N carries a wrong check value
//   badcounter@N  the answer to request N echoes a counter one lower
//   unplug@N      the device is pulled out just before request N
//   stuckbits@A   flash unit A (decimal or 0x-hex) cannot be programmed
//   noreturn      after a switch to the boot loader the device stays away
//   sigint@N      the operator presses Ctrl+C as request N reaches the device
//   sigterm@N     the program is sent SIGTERM as request N reaches the device
//                 (both raised in the program itself; not on Windows, where
//                 the stop comes as a console event)
//
// Requests are counted from 1 over the whole run; "N+" means from request N on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr80::sim {

struct SimFault {
    enum class Kind { drop, badCheck, badCounter, unplug, stuckBits, noReturn, sigint, sigterm };
    Kind kind = Kind::drop;
    std::uint64_t request = 0;  // drop, badCheck, badCounter, unplug, sigint, sigterm
    bool onward = false;        // "N+": request N and every later one
    std::uint32_t address = 0;  // stuckBits

    bool hits(std::uint64_t requestNumber) const {
        return onward ? requestNumber >= request : requestNumber == request;
    }
    bool operator==(const SimFault&) const = default;
};

struct SimFaultList {
    std::vector<SimFault> faults;
    std::string error;  // empty when the whole list was understood
    bool ok() const { return error.empty(); }
};

// Parses a fault list; on the first bad entry nothing but the error (which
// quotes the entry).
SimFaultList parseSimFaults(std::string_view list);
// The written form of one fault, as parseSimFaults reads it.
std::string formatSimFault(const SimFault& fault);

}  // namespace zr80::sim
