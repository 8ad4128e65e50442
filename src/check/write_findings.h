#pragma once

#include <vector>

#include "check/finding.h"

namespace zr80 {

class Configuration;

// What the system check says to a write of one device. A Fehler there goes
// into the field with the device: it must be agreed to. The rest of the
// Fehler and the Warnungen are worth a look; Hinweise are left to the check.
struct WriteFindings {
    // Fehler on the device's own nodes, on the system's settings every
    // device receives, and on the modules whose inputs the device reads.
    std::vector<Finding> toAgree;
    // The other Fehler and every Warnung, in the check's order.
    std::vector<Finding> toShow;
    bool empty() const { return toAgree.empty() && toShow.empty(); }
};

// Sorts `findings` (as checkSystem gives them) for a write of device `device`.
WriteFindings findingsForWrite(const Configuration& cfg, const std::vector<Finding>& findings,
                               int device);

}  // namespace zr80
