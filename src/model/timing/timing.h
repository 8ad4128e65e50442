#pragma once

#include <cstdint>

#include "base/civil_date.h"

namespace zr80 {

class Configuration;

// Data bytes per device and the analog-input masks of the module codes.
void buildPattern(Configuration& cfg);

// Air time in ms of one transmission of n bytes with the radio settings of
// the image, long transmissions with their surcharge. Raises EConvertError
// when the spreading-factor text holds no number.
std::int32_t calcHFdauer(const Configuration& cfg, int n);

// The repeater mask of device d: bit k set, it repeats for device k.
std::uint32_t repeaterMask(const Configuration& cfg, int d);

// Bytes device d sends per cycle: its own data, the header, and the data of
// every device it repeats for.
int bytesSent(const Configuration& cfg, int d);

// Slot lengths, cycle duration and the derived radio values into the image.
void calctimeslots(Configuration& cfg);

// Before a device is written and after a file was loaded: the slot plan,
// programming date and tool version, and the fail-safe timer code.
void updateSlotTreeData(Configuration& cfg, const CivilDate& today);

// The part of it that stamps nothing: the fixed radio cells, the fail-safe
// timer code from the slot plan as it stands, and each 4in4out module's
// device number. A new system gets them too, so that loading it back
// changes no more than the stamps.
void updateDerivedCells(Configuration& cfg);

// The cycle in units of 100 ms as the fail-safe code counts it, and that code.
std::int32_t cycle100ms(const Configuration& cfg);
std::int32_t failSafeCode(std::int32_t cycle);

}  // namespace zr80
