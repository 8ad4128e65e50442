#pragma once

// Report lengths and the top-level usage of a HID interface, worked out from
// its report descriptor the way the platform's HID class drivers do: every
// kind of report is as long as its longest report plus one byte for the
// report ID in front (0 on interfaces without numbered reports, where the
// caller puts it and the driver strips it).

#include <cstdint>
#include <optional>
#include <span>

#include "hid/hid_bus.h"

namespace zr80 {

struct ReportLayout {
    HidCaps caps;
    // The interface numbers its reports: the report ID is part of what it
    // sends and expects; otherwise the layer supplies the 0 in front.
    bool numberedReports = false;
};

// What a well-formed descriptor declares; nothing when the descriptor is
// empty, cut short, unbalanced or otherwise unusable.
std::optional<ReportLayout> parseReportDescriptor(std::span<const std::uint8_t> descriptor);

// The lengths assumed for an interface whose descriptor is not known: one
// report ID byte and 64 data bytes in each direction, no feature reports.
inline constexpr std::uint16_t kFallbackReportLength = 65;
ReportLayout fallbackReportLayout();

// parseReportDescriptor, or the fallback when it gives nothing.
ReportLayout reportLayoutOrFallback(std::span<const std::uint8_t> descriptor);

}  // namespace zr80
