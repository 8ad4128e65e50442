#pragma once

// What the connection check finds out, one finding per question a
// technician asks when a device does not connect: is it on the USB, which
// node is it, may this user open it, is the rule that grants that in place,
// does it open, does it answer, does another program hold it.

#include <optional>
#include <string>
#include <vector>

namespace zr80 {

struct ConnectionFinding {
    enum class Status { ok, problem, unknown };

    // What was looked at, a short fixed name ("usb", "node", "access", …).
    std::string check;
    Status status = Status::unknown;
    // For the technician, in German: what was found.
    std::string text;
    // The exact remedy (a command to run, a thing to do); none when there is
    // nothing to do.
    std::optional<std::string> fix;

    bool operator==(const ConnectionFinding&) const = default;
};

// "ok", "problem", "unknown": the names the JSON form uses.
const char* statusName(ConnectionFinding::Status status);

// The names of the checks, in the order they are asked.
namespace connection_check {
inline constexpr char kUsb[] = "usb";
inline constexpr char kNode[] = "node";
inline constexpr char kAccess[] = "access";
inline constexpr char kUdevRule[] = "udev-rule";
inline constexpr char kSeat[] = "seat";
inline constexpr char kOpen[] = "open";
inline constexpr char kBusy[] = "busy";
inline constexpr char kAnswer[] = "answer";
}  // namespace connection_check

}  // namespace zr80
