#pragma once

#include <cstddef>
#include <cstdint>

#include "model/configuration.h"
#include "session/session.h"
#include "support/recording_ports.h"

namespace zr80::testing_support {

// A system as "new file" makes it: the Master and Slave 1, base modules only,
// in a session over recording ports.
struct NewSystem {
    RecordingPorts ports;
    Session session{ports, ports, ports};
    Configuration& cfg = session.cfg;
    NewSystem() { session.newFile(); }

    std::int32_t& cell(std::int32_t a) { return cfg.cfgImage[static_cast<std::size_t>(a)]; }
};

}  // namespace zr80::testing_support
