#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zr80 {

class Configuration;

// One device's slot in the radio cycle, as the timing computes it.
struct SlotPlanRow {
    int device = 0;               // 0 the Master, k Slave k
    std::string caption;          // "Master", "Slave 1"
    std::string name;             // the device name, trimmed
    std::int64_t startMs = 0;     // where the slot starts within the cycle
    std::int32_t slotMs = 0;      // slot length as its 16-bit cell carries it
    std::int32_t airMs = 0;       // air time of the whole transmission
    std::int32_t ownAirMs = 0;    // share of the air time for the device's own data
    int bytesSent = 0;            // own data, header and repeated data
    int ownBytes = 0;             // own data and header
    std::vector<int> repeatsFor;  // devices whose data it sends again
    bool saturated = false;       // the slot does not fit its 16-bit cell
    bool receiverOnly = false;    // special function #03: the device only receives
};

// The radio timing of the whole system: one cycle, a slot per device.
struct SlotPlan {
    std::vector<SlotPlanRow> rows;
    std::int64_t cycleMs = 0;           // sum of the slots, not capped
    std::int32_t cycleCellMs = 0;       // Funkzyklus-Dauer as its 16-bit cell holds it
    std::int32_t offsetTimeslotMs = 0;  // F_offsetTimeslot
    std::int32_t meldeintervallMs = 0;  // Meldeintervall in ms
    std::int32_t timeoutMs = 0;         // Timeout in ms
    int sendungstakt = 0;               // kürzester Sendungstakt (x cycle)
    int sendungswiederholungen = 0;     // Sendungswiederholungen
    // How often a device sends without changes: the longer of the cycle and
    // the report interval, as the devices' fail-safe timer counts it.
    std::int64_t reportPeriodMs = 0;
};

// The slot plan of the configuration as its timing stands (timeslot, the
// cycle and offset nodes); computes air times from the radio settings.
// Raises EConvertError when the spreading-factor text holds no number.
SlotPlan computeSlotPlan(const Configuration& cfg);

}  // namespace zr80
