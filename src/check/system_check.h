#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/finding.h"

namespace zr80 {

class Configuration;
struct SlotPlan;

// A share of the 863-870 MHz (or 433 MHz) short-range-device band and the
// duty cycle a transmitter may use in it.
struct RadioBand {
    std::int64_t lowHz = 0;
    std::int64_t highHz = 0;
    double limitPercent = 0.1;
    std::string name;  // "868,0–868,6 MHz"
};

// The band the frequency lies in; a frequency outside every listed band
// gets the strictest limit of the 863-870 MHz band (0.1 %).
RadioBand radioBandOf(std::int64_t hz);

// The radio frequency in Hz the system sends on: the 868 MHz or the 434 MHz
// setting, after the Frequenzband.
std::int64_t systemFrequencyHz(const Configuration& cfg);

// How much of the time one device sends.
struct DutyCycle {
    int device = 0;
    std::int32_t airMs = 0;
    // Without changes of its inputs a device sends once per report period;
    // with changing inputs as often as the shortest send cadence allows.
    std::int64_t regularPeriodMs = 0;
    std::int64_t shortestPeriodMs = 0;
    double regularPercent = 0;
    double worstPercent = 0;
};

std::vector<DutyCycle> dutyCycles(const SlotPlan& plan);

// Everything in the configuration that will not (Fehler), may not (Warnung)
// or might not (Hinweis) work in the field: errors first, then warnings, then
// hints, each the system's first and then device by device. Needs a built
// tree; reads the image and the timing as they stand. `fileCompatible`
// false: the configuration came from a file of an older version.
std::vector<Finding> checkSystem(const Configuration& cfg, bool fileCompatible = true);

// The same with a slot plan the caller already has.
std::vector<Finding> checkSystem(const Configuration& cfg, const SlotPlan& plan,
                                 bool fileCompatible = true);

}  // namespace zr80
