#include "model/timing/timing.h"

#include "model/configuration.h"

namespace zr80 {

void buildPattern(Configuration& cfg) {
    for (int d = 0; d < cfg.anzahlGeraete && d < kMaxDevices; ++d) {
        std::int32_t db = 0;
        for (int s = 0; s < kSlotsPerDevice; ++s) {
            std::int32_t& code = cfg.pattern[d][2 + s];
            if ((code & 0xF0) == 0) break;
            if ((code & 0xF0) == kModule4in4out) {
                db += 1;
                const int M = slotAddress(d, s);
                std::int32_t analogMask = 0;
                for (int k = 0; k < 4; ++k) {
                    if (cfg.cfgImage[M + 17 + 6 * k] == 1) {
                        db += 2;
                        analogMask |= 1 << k;
                    }
                }
                code = kModule4in4out + analogMask;
            } else if ((code & 0xF0) == kModuleRS) {
                db += 2 + cfg.cfgImage[deviceBase(d) + 543];  // maxTxD of slot 1
            }
        }
        cfg.pattern[d][1] = db;
    }
}

void calctimeslots(Configuration& /*cfg*/) {
    // The slot plan (air-time table, slot lengths, cycle values) is computed
    // here once the radio timing is in place; until then the image keeps
    // the timing values it holds.
}

}  // namespace zr80
