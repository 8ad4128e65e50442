#pragma once

#include <vector>

#include "check/finding.h"

namespace zr80 {

class Configuration;

// What the system check says to a write of one device. A value the device
// cannot hold is never written. Any other Fehler there goes into the field
// with the device: it must be agreed to. The rest of the Fehler and the
// Warnungen are worth a look; Hinweise are left to the check.
struct WriteFindings {
    // Fehler that no agreement passes (Finding::blocksWrite), in the
    // system's settings or the device's own part: the write is refused.
    std::vector<Finding> blocking;
    // Fehler on the device's own nodes, on the system's settings every
    // device receives, and on the modules whose inputs the device reads.
    std::vector<Finding> toAgree;
    // The other Fehler (those of cells another device receives included)
    // and every Warnung, in the check's order.
    std::vector<Finding> toShow;
    bool empty() const { return blocking.empty() && toAgree.empty() && toShow.empty(); }
};

// Sorts `findings` (as checkSystem gives them) for a write of device `device`.
WriteFindings findingsForWrite(const Configuration& cfg, const std::vector<Finding>& findings,
                               int device);

}  // namespace zr80
