#pragma once

#include <optional>
#include <string>

#include "base/ports.h"
#include "model/configuration.h"
#include "support/quiet_ports.h"

namespace zr80::bench {

using testing_support::QuietPorts;

// The largest system there is: the Master and Slave1..Slave30, each with its
// base module and four extension modules, written into the device table.
inline void buildFullSystem(Configuration& cfg) {
    cfg.newSystemDefaults();
    cfg.buildSystemTree();
    for (int d = 2; d < kMaxTreeDevices; ++d)
        cfg.addDevice(d);
    for (int d = 0; d < kMaxTreeDevices; ++d)
        for (int s = 1; s < kSlotsPerDevice; ++s)
            cfg.addModule(d, s);
    cfg.writePattern();
}

}  // namespace zr80::bench
