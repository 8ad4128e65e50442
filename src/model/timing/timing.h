#pragma once

namespace zr80 {

class Configuration;

// Data bytes per device and the analog-input masks of the module codes.
void buildPattern(Configuration& cfg);

// Slot lengths, cycle duration and the derived radio values.
void calctimeslots(Configuration& cfg);

}  // namespace zr80
