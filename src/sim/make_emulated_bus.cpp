/*
 * Reads a device kind from text and builds an emulated bus from the simulation options: state
 * directory first, then kind, faults and restart delay. Notes gathered on the way do not stop the
 * build; they come back joined in the warning.
 */
#include <charconv>

#include "sim/emulated_bus.h"

namespace zr80::sim {

std::optional<int> parseSimKind(std::string_view text) {
    int kind = 0;
    // from_chars takes a minus sign for an int, so "-5" would pass the upper bound below;
    // demanding a leading digit shuts that out.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), kind);
    if (ec != std::errc{} || end != text.data() + text.size() || kind > 255) return std::nullopt;
    return kind;
}

std::unique_ptr<EmulatedBus> makeEmulatedBus(const SimOptions& options, std::string& warning) {
    std::vector<std::string> notes;
    auto bus = std::make_unique<EmulatedBus>();
    if (!options.stateDir.empty()) {
        std::string note = bus->useStateDir(options.stateDir);
        // A refusal stays out of the notes; it can be asked of the bus through stateRefusal().
        if (!note.empty() && bus->stateRefusal().empty()) notes.push_back(std::move(note));
    }
    if (options.kind) {
        if (*options.kind >= 0 && *options.kind <= 255)
            bus->device().settings().kind = static_cast<std::uint8_t>(*options.kind);
        else
            notes.push_back("device kind " + std::to_string(*options.kind) +
                            " is not a byte; the emulated device stays kind " +
                            std::to_string(bus->device().settings().kind));
    }
    bus->setFaults(options.faults);
    bus->setRestartDelayMs(options.restartDelayMs);

    warning.clear();
    for (const auto& n : notes)
        warning += (warning.empty() ? "" : "; ") + n;
    return bus;
}

}  // namespace zr80::sim
