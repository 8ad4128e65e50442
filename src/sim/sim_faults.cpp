/*
 * Turns a comma-separated fault list into fault records and writes a single record back as text.
 * The list parser cuts and trims the entries and hands them one at a time to parseOne, which
 * returns an error text, empty on success, and fills the fault through its reference. Both
 * directions share one name table, so a name read is also the name written.
 */
#include "sim/sim_faults.h"

#include <charconv>
#include <sstream>

#include "device/protocol.h"

namespace zr80::sim {

namespace {

struct FaultName {
    std::string_view name;
    SimFault::Kind kind;
};
constexpr FaultName kNames[] = {
    {"drop", SimFault::Kind::drop},
    {"badcheck", SimFault::Kind::badCheck},
    {"badcounter", SimFault::Kind::badCounter},
    {"unplug", SimFault::Kind::unplug},
    {"stuckbits", SimFault::Kind::stuckBits},
    {"noreturn", SimFault::Kind::noReturn},
    {"sigint", SimFault::Kind::sigint},
    {"sigterm", SimFault::Kind::sigterm},
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Succeeds only if the number fills the whole text: "12x" stops at the x and fails, and a value
// too large for T fails through ec.
template <typename T>
bool parseWhole(std::string_view text, int base, T& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc{} && end == text.data() + text.size();
}

bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// One entry; the error text when it is not a fault.
std::string parseOne(std::string_view entry, SimFault& fault) {
    const std::string quoted = "'" + std::string(entry) + "'";
    if (entry.empty()) return "empty entry in the fault list";
    const auto at = entry.find('@');
    // Without an '@' the position is npos and substr gives the whole entry, so "noreturn" is
    // looked up as it stands.
    const std::string_view name = entry.substr(0, at);
    const FaultName* known = nullptr;
    for (const auto& n : kNames)
        if (n.name == name) known = &n;
    if (!known) return "unknown fault " + quoted;
    fault = SimFault{};
    fault.kind = known->kind;
#ifdef _WIN32
    if (fault.kind == SimFault::Kind::sigint || fault.kind == SimFault::Kind::sigterm)
        return "fault " + quoted + " is not available on Windows";
#endif
    if (fault.kind == SimFault::Kind::noReturn) {
        if (at != std::string_view::npos) return "fault " + quoted + " takes no argument";
        return {};
    }
    const std::string form = fault.kind == SimFault::Kind::stuckBits
                                 ? std::string(name) + "@ADDR"
                                 : std::string(name) + "@N or " + std::string(name) + "@N+";
    if (at == std::string_view::npos) return "fault " + quoted + " needs an argument: " + form;
    std::string_view arg = entry.substr(at + 1);

    if (fault.kind == SimFault::Kind::stuckBits) {
        // A bare "0x" is too short to count as hex; it goes down the decimal path, where the x
        // makes isDigits reject it.
        const bool hex = arg.size() > 2 && arg[0] == '0' && (arg[1] == 'x' || arg[1] == 'X');
        std::uint32_t address = 0;
        // The prefix is cut off first because from_chars does not accept "0x" even in base 16.
        if (!(hex ? parseWhole(arg.substr(2), 16, address)
                  : isDigits(arg) && parseWhole(arg, 10, address)))
            return "fault " + quoted + ": the address must be decimal or 0x-hex";
        if (address >= protocol::kFlashSize)
            return "fault " + quoted + ": the address lies beyond the flash (last is " +
                   std::to_string(protocol::kFlashSize - 1) + ")";
        fault.address = address;
        return {};
    }

    // The plus must go before the digit check: "drop@3+" sets onward and leaves "3", so it hits
    // requests 3, 4 and so on. A lone "+" leaves an empty text, which isDigits rejects.
    if (!arg.empty() && arg.back() == '+') {
        fault.onward = true;
        arg.remove_suffix(1);
    }
    if (!isDigits(arg) || !parseWhole(arg, 10, fault.request))
        return "fault " + quoted + ": the request number must be a whole number (" + form + ")";
    if (fault.request == 0) return "fault " + quoted + ": requests are counted from 1";
    return {};
}

}  // namespace

SimFaultList parseSimFaults(std::string_view list) {
    SimFaultList out;
    if (trim(list).empty()) {
        out.error = "no fault given";
        return out;
    }
    // The loop ends after the entry that has no comma behind it, so "drop@1," still yields a last,
    // empty entry and fails with the error for it.
    while (true) {
        const auto comma = list.find(',');
        const std::string_view entry = trim(list.substr(0, comma));
        SimFault fault;
        std::string error = parseOne(entry, fault);
        // Faults already read from earlier entries are dropped, so a caller gets either the whole
        // list or just the error.
        if (!error.empty()) return {{}, std::move(error)};
        out.faults.push_back(fault);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return out;
}

std::string formatSimFault(const SimFault& fault) {
    std::string name;
    for (const auto& n : kNames)
        if (n.kind == fault.kind) name = n.name;
    switch (fault.kind) {
        case SimFault::Kind::noReturn:
            return name;
        case SimFault::Kind::stuckBits: {
            std::ostringstream s;
            // Address 31 becomes "stuckbits@0x1F"; the prefix is written by hand, so uppercase
            // touches only the digits and parseOne reads the text back to the same address.
            s << name << "@0x" << std::hex << std::uppercase << fault.address;
            return s.str();
        }
        default:
            return name + "@" + std::to_string(fault.request) + (fault.onward ? "+" : "");
    }
}

}  // namespace zr80::sim
