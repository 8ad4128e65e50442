#include "model/timing/timing.h"

#include <algorithm>
#include <climits>
#include <numeric>

#include "base/rounding.h"
#include "base/version.h"
#include "model/configuration.h"
#include "model/layout.h"
#include "model/str_to_int.h"
#include "model/timing/airtime.h"

namespace zr80 {
namespace {

std::int32_t cellAt(const Configuration& cfg, int a) {
    return cfg.cfgImage[static_cast<std::size_t>(a)];
}

std::int32_t clampToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

std::uint32_t repeaterMask(const Configuration& cfg, int d) {
    const int b = deviceBase(d);
    return static_cast<std::uint32_t>(cellAt(cfg, b + kDevAddrRepeaterHigh)) * 65536u +
           static_cast<std::uint32_t>(cellAt(cfg, b + kDevAddrRepeaterLow));
}

void buildPattern(Configuration& cfg) {
    for (int d = 0; d < cfg.anzahlGeraete && d < kMaxDevices; ++d) {
        std::int64_t db = 0;  // wide: a file may hold any number in maxTxD
        for (int s = 0; s < kSlotsPerDevice; ++s) {
            std::int32_t& code = cfg.pattern[d][kPatternModule(s)];
            if ((code & 0xF0) == 0) break;
            if ((code & 0xF0) == kModule4in4out) {
                db += 1;
                const int M = slotAddress(d, s);
                std::int32_t analogMask = 0;
                for (int k = 0; k < 4; ++k) {
                    if (cellAt(cfg, M + kSlotInput(k) + kInTyp) == 1) {
                        db += 2;
                        analogMask |= 1 << k;
                    }
                }
                code = kModule4in4out + analogMask;
            } else if ((code & 0xF0) == kModuleRS) {
                db += 2 + std::int64_t{cellAt(cfg, slotAddress(d, kRsSlot) + kRsMaxTxD)};
            }
        }
        cfg.pattern[d][kPatternDataBytes] = clampToInt32(db);
    }
}

std::int32_t calcHFdauer(const Configuration& cfg, int n) {
    const std::string& sfText = cfg.nodeValues[kNodeSF].text;
    const std::int32_t sf = strToInt(trim(sfText.size() > 2 ? sfText.substr(2) : std::string()));
    const std::string& bwText = cfg.nodeValues[kNodeBandbreite].text;
    const int bw = bwText == "250" ? 1 : bwText == "125" ? 2 : 0;
    // Coding rates 4/5..4/8; the table has no others.
    const int cr = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{cellAt(cfg, kAddrCodeKorrekturFaktor)} + 5, 5, 8));
    std::int32_t t = airtime(sf, bw, cr, n);
    // Surcharge in tenths. Multiplying first and dividing by 10 keeps an exact
    // half (16.5) exact, so it rounds to the even neighbour.
    int tenths = 10;
    if (n >= 32)
        tenths = 15;
    else if (n >= 29)
        tenths = 14;
    else if (n >= 25)
        tenths = 13;
    else if (n >= 21)
        tenths = 12;
    else if (n >= 17)
        tenths = 11;
    if (tenths != 10) t = clampToInt32(roundHalfEven(static_cast<double>(t) * tenths / 10.0));
    return t;
}

int bytesSent(const Configuration& cfg, int d) {
    const std::uint32_t mask = repeaterMask(cfg, d);
    std::int64_t extra = 0;
    for (int s = 0; s < kMaxDevices; ++s)
        if (mask & (1u << s)) extra += std::int64_t{cfg.pattern[s][kPatternDataBytes]} + 3;
    return clampToInt32(std::int64_t{cfg.pattern[d][kPatternDataBytes]} + 9 + extra);
}

void calctimeslots(Configuration& cfg) {
    // Work on a copy so that a spreading-factor text that holds no number
    // leaves slot lengths and image as they were.
    std::array<std::uint16_t, kMaxDevices> slots{};
    std::int64_t total = 0;
    std::int32_t offset = cfg.nodeValues[kNodeOffsetTimeslot].value;
    for (int d = 0; d < cfg.anzahlGeraete && d < kMaxDevices; ++d) {
        const int n = bytesSent(cfg, d);
        const std::int64_t t = calcHFdauer(cfg, n);
        // A slot the 16-bit cell cannot hold is kept at the longest one it
        // can: wrapping would give a short, plausible-looking and wrong slot.
        const std::int64_t slot = t + 25 + roundHalfEven(static_cast<double>(t) / 10.0);
        slots[d] = static_cast<std::uint16_t>(std::min<std::int64_t>(slot, UINT16_MAX));
        total += slots[d];
        if (d == 0)
            // Its 16-bit cell keeps at most 65535 as well.
            offset = static_cast<std::int32_t>(std::min<std::int64_t>(
                roundHalfEven((static_cast<double>(n) + 9) * 0.5 + 5), UINT16_MAX));
    }
    cfg.timeslot = slots;
    cfg.nodeValues[kNodeOffsetTimeslot].value = offset;
    cfg.nodeValues[kNodeWdtCorr].value = 0;
    // The cycle's cell is 16 bits wide as well: a cycle beyond it stays at
    // the longest it can carry instead of wrapping to a short one.
    cfg.nodeValues[kNodeFunkzyklusDauer].value =
        static_cast<std::int32_t>(std::min<std::int64_t>(total, UINT16_MAX));
    cfg.nodeValues[kNodeWdtLongDelay].value = 5000;
    cfg.nodeValues[kNodeSmoothAna].value = 3;
    for (int i = 0; i < kMaxDevices; ++i)
        cfg.cfgImage[kAddrSlotLengths + 2 * i] = cfg.timeslot[i];
    for (int node : {kNodeOffsetTimeslot, kNodeWdtCorr, kNodeFunkzyklusDauer, kNodeWdtLongDelay,
                     kNodeSmoothAna})
        cfg.setData(node);
}

std::int32_t cycle100ms(const Configuration& cfg) {
    const std::int64_t sum =
        std::accumulate(cfg.timeslot.begin(), cfg.timeslot.end(), std::int64_t{0});
    std::int64_t cycle = roundHalfEven(static_cast<double>(sum) / 100.0);
    const std::int64_t interval = roundHalfEven(cellAt(cfg, kAddrMeldeintervall) / 100.0);
    if (interval > cycle) cycle = interval;
    return static_cast<std::int32_t>(cycle);
}

std::int32_t failSafeCode(std::int32_t cycle) {
    // Codes 0..127 count directly, codes 128..255 in units of 30.
    std::int64_t f = roundHalfEven(cycle * 2.5 + 1);
    if (f > 127) {
        f = roundHalfEven(static_cast<double>(f) / 30.0);
        f = std::min<std::int64_t>(f, 127) + 128;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(f, 255));
}

void updateSlotTreeData(Configuration& cfg, const CivilDate& today) {
    const int shown = cfg.editorNode();
    cfg.showInEditor(kNodeSF);
    cfg.showInEditor(kNodeBandbreite);
    cfg.showInEditor(shown);
    calctimeslots(cfg);
    cfg.nodeValues[kNodePcVersion].value = kToolVersionNumber;
    cfg.setData(kNodePcVersion);
    cfg.nodeValues[kNodeDatum].value = today.day + today.month * 256 + (today.year % 100) * 65536;
    cfg.setData(kNodeDatum);
    updateDerivedCells(cfg);
}

void updateDerivedCells(Configuration& cfg) {
    cfg.cfgImage[kAddrRadioFixed1] = kRadioFixed1;
    cfg.cfgImage[kAddrRadioFixed2] = kRadioFixed2;
    cfg.cfgImage[kAddrFailSafeCode] = failSafeCode(cycle100ms(cfg));
    // Every 4in4out module carries its device's number. A system's first two
    // devices are built from the device table, not added, so theirs were
    // never set: Slave 1 would hold 0, the Master's number.
    for (int d = 0; d < std::clamp(cfg.anzahlGeraete, 0, kMaxTreeDevices); ++d)
        for (int m = 0; m < kSlotsPerDevice; ++m) {
            const std::int32_t code = cfg.pattern[d][kPatternModule(m)] & 0xF0;
            if (code == 0) break;
            if (code == kModule4in4out) cfg.cfgImage[slotAddress(d, m) + kSlotMyID] = d;
        }
}

}  // namespace zr80
