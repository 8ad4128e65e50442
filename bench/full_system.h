#pragma once

#include <optional>
#include <string>

#include "base/ports.h"
#include "model/configuration.h"

namespace zr80::bench {

// Ports for a benchmark: nothing is logged, every question is answered yes,
// no file dialog picks a file.
class QuietPorts : public InfoLog, public Dialogs {
  public:
    void info(const std::string&, bool) override {}
    bool confirmYesCancel(const std::string&, const std::string&) override { return true; }
    bool confirmYesNo(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> openConfigFile(const std::string&) override { return {}; }
    std::optional<std::string> saveConfigFile(const std::string&) override { return {}; }
};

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
