#pragma once

// Systems whose slot plans the tests draw: the one the program starts
// with, the largest one in several variants, one whose slot overflows.
#include <memory>
#include <string>

#include "../../bench/full_system.h"
#include "model/configuration.h"
#include "model/layout.h"
#include "slotplan/slot_plan.h"

namespace zr80::testing_support {

inline std::unique_ptr<Configuration> startedConfiguration() {
    auto cfg = std::make_unique<Configuration>();
    cfg->newSystemDefaults();
    cfg->buildSystemTree();
    return cfg;
}

inline void setDeviceName(Configuration& cfg, int d, const std::string& name) {
    cfg.nodeValues[static_cast<std::size_t>(deviceBase(d))].text = name;
    cfg.setData(deviceBase(d));
}

inline void setRepeaterMask(Configuration& cfg, int d, std::uint32_t mask) {
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(d) + kDevAddrRepeaterLow)] =
        static_cast<std::int32_t>(mask & 0xFFFF);
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(d) + kDevAddrRepeaterHigh)] =
        static_cast<std::int32_t>(mask >> 16);
}

inline void setReceiverOnly(Configuration& cfg, int d) {
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(d) + kDevAddrSonderfunktionen)] |=
        1 << kSfBitNurEmpfaenger;
}

// An RS module as the device's only further module, with the transmit
// buffer given.
inline void giveRsModule(Configuration& cfg, int d, std::int32_t maxTxD) {
    for (int m = kSlotsPerDevice - 1; m >= 1; --m)
        if (cfg.pattern[d][kPatternModule(m)] != 0) cfg.removeModule(d, m);
    cfg.addRSModule(d, kRsSlot);
    cfg.cfgImage[static_cast<std::size_t>(slotAddress(d, kRsSlot) + kRsMaxTxD)] = maxTxD;
    cfg.recalcTiming(false);
}

// The largest system with what makes slots differ: repeaters, analog
// inputs, an RS module with a large buffer, names, a receiver.
inline std::unique_ptr<Configuration> variedFullConfiguration() {
    auto cfg = std::make_unique<Configuration>();
    bench::buildFullSystem(*cfg);
    setRepeaterMask(*cfg, 0, (1u << 2) | (1u << 3));
    setRepeaterMask(*cfg, 10, 1u << 20);
    cfg->cfgImage[static_cast<std::size_t>(slotAddress(3, 0) + kSlotInput(0) + kInTyp)] = 1;
    cfg->cfgImage[static_cast<std::size_t>(slotAddress(3, 0) + kSlotInput(2) + kInTyp)] = 1;
    giveRsModule(*cfg, 7, 40);
    setDeviceName(*cfg, 0, "Hochbehälter");
    setDeviceName(*cfg, 2, "Pumpenhaus Nord");
    setDeviceName(*cfg, 12, "Brunnen am Waldrand 1");
    setDeviceName(*cfg, 13, "Funkteilnehmer       ");
    setReceiverOnly(*cfg, 4);
    cfg->recalcTiming(false);
    return cfg;
}

inline std::unique_ptr<Configuration> fullConfiguration() {
    auto cfg = std::make_unique<Configuration>();
    bench::buildFullSystem(*cfg);
    cfg->recalcTiming(false);
    return cfg;
}

// Two devices, the Slave's RS buffer so large that its slot does not fit
// its 16-bit cell and the cycle outgrows its cell as well.
inline std::unique_ptr<Configuration> saturatedConfiguration() {
    auto cfg = startedConfiguration();
    giveRsModule(*cfg, 1, 5000000);
    return cfg;
}

}  // namespace zr80::testing_support
