/*
 * Lays the devices' slots end to end to form one radio cycle. For each device it combines the
 * stored slot length with computed byte counts and air time, then adds the system-wide timing
 * values from the configuration's nodes.
 */
#include "slotplan/slot_plan.h"

#include <algorithm>

#include "base/rounding.h"
#include "model/configuration.h"
#include "model/layout.h"
#include "model/str_to_int.h"
#include "model/timing/timing.h"

namespace zr80 {

SlotPlan computeSlotPlan(const Configuration& cfg) {
    SlotPlan plan;
    const auto cell = [&](std::int32_t a) { return cfg.cfgImage[static_cast<std::size_t>(a)]; };
    // Keeps the index within the per-device tables when the stored count is negative or too large;
    // with 0 devices there are no rows and the cycle is 0.
    const int devices = std::clamp(cfg.anzahlGeraete, 0, kMaxTreeDevices);
    std::int64_t start = 0;
    for (int d = 0; d < devices; ++d) {
        SlotPlanRow row;
        row.device = d;
        const TNodeValue& node = cfg.nodeValues[static_cast<std::size_t>(deviceBase(d))];
        row.caption = node.caption;
        row.name = trim(node.text);
        row.startMs = start;
        row.slotMs = cfg.timeslot[static_cast<std::size_t>(d)];
        // Also the upper limit for ownBytes: a pattern count of 20 gives 29, or bytesSent if that
        // is smaller, and never less than 0.
        row.bytesSent = bytesSent(cfg, d);
        // Wide: a damaged file may hold a byte count near the top of the range.
        row.ownBytes = static_cast<int>(std::max<std::int64_t>(
            0, std::min<std::int64_t>(row.bytesSent,
                                      std::int64_t{cfg.pattern[d][kPatternDataBytes]} + 9)));
        // With 100 ms of air time, 29 own bytes out of 58 get 50 ms. When nothing is sent, the
        // whole air time is taken, which avoids dividing by 0.
        row.airMs = calcHFdauer(cfg, row.bytesSent);
        // The air time is not linear in the bytes; the share by bytes is what
        // the picture needs to show which part of a transmission is repeated.
        row.ownAirMs = row.bytesSent > 0
                           ? static_cast<std::int32_t>(roundHalfEven(
                                 static_cast<double>(row.airMs) * row.ownBytes / row.bytesSent))
                           : row.airMs;
        const std::int32_t base = deviceBase(d);
        const std::uint32_t mask = repeaterMask(cfg, d);
        for (int k = 0; k < kMaxDevices; ++k)
            if (mask & (1u << k)) row.repeatsFor.push_back(k);
        // 65535 is the largest value a 16-bit cell holds, so a slot that reaches it counts as
        // capped.
        row.saturated = row.slotMs >= 65535;
        row.receiverOnly =
            ((cell(base + kDevAddrSonderfunktionen) >> kSfBitNurEmpfaenger) & 1) != 0;
        start += row.slotMs;
        plan.rows.push_back(std::move(row));
    }
    plan.cycleMs = start;
    plan.cycleCellMs = cfg.nodeValues[kNodeFunkzyklusDauer].value;
    plan.offsetTimeslotMs = cfg.nodeValues[kNodeOffsetTimeslot].value;
    plan.meldeintervallMs = cfg.nodeValues[kNodeMeldeintervall].value;
    plan.timeoutMs = cfg.nodeValues[kNodeTimeout].value;
    plan.sendungstakt = cfg.nodeValues[kNodeSendungstakt].value;
    plan.sendungswiederholungen = cfg.nodeValues[kNodeSendungswiederholungen].value;
    // A cycle of 1200 ms with an interval of 60000 ms gives 60000. The summed cycle is used here,
    // not the value from the cycle node.
    plan.reportPeriodMs = std::max<std::int64_t>(plan.cycleMs, plan.meldeintervallMs);
    return plan;
}

}  // namespace zr80
