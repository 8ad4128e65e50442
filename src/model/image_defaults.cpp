// Device table mirroring and the defaults of a new system.
#include "model/configuration.h"
#include "model/option_lists.h"

namespace zr80 {

// Unpacks each device's four cells into its row, the reverse of writePattern. The row start column
// is not stored in the image and is left alone.
void Configuration::readPattern() {
    for (int d = 0; d < kMaxDevices; ++d) {
        const int a = kAddrPatternStart + kPatternRowSize * d;
        // The low byte holds the data bytes and the high byte the code of slot 0, so a cell of
        // 4097 (16 x 256 + 1) gives 1 and 16.
        pattern[d][kPatternDataBytes] = cfgImage[a] & 0xFF;
        pattern[d][kPatternModule(0)] = (cfgImage[a] >> 8) & 0xFF;
        pattern[d][kPatternModule(1)] = cfgImage[a + 1] & 0xFF;
        pattern[d][kPatternModule(2)] = cfgImage[a + 2] & 0xFF;
        pattern[d][kPatternModule(3)] = (cfgImage[a + 2] >> 8) & 0xFF;
        pattern[d][kPatternModule(4)] = cfgImage[a + 3] & 0xFF;
    }
}

// Packs the rows into the image. Call it after changing pattern, or the cells and the device
// copies keep the old table.
void Configuration::writePattern() {
    for (int d = 0; d < kMaxDevices; ++d) {
        const int a = kAddrPatternStart + kPatternRowSize * d;
        const auto& p = pattern[d];
        cfgImage[a] = (p[kPatternDataBytes] & 0xFF) | ((p[kPatternModule(0)] & 0xFF) << 8);
        cfgImage[a + 1] = p[kPatternModule(1)] & 0xFF;
        cfgImage[a + 2] = (p[kPatternModule(2)] & 0xFF) | ((p[kPatternModule(3)] & 0xFF) << 8);
        cfgImage[a + 3] = p[kPatternModule(4)] & 0xFF;
    }
    // Every device block carries a copy of the device table.
    for (int d = 0; d < kMaxDevices; ++d) {
        // Copying starts only after all rows are packed; within the first loop, early blocks would
        // get stale later rows.
        const int b = deviceBase(d);
        for (int a = kAddrPatternStart; a <= kAddrPatternEnd; ++a)
            cfgImage[b + a] = cfgImage[a];
    }
}

// Fills the cells of one slot and silently ignores a device or slot out of range. It writes the
// image only, not the node values.
void Configuration::setModuleDefaults(int d, int m) {
    if (d < 0 || d >= kMaxDevices || m < 0 || m >= kSlotsPerDevice) return;
    auto& img = cfgImage;
    const int M = slotAddress(d, m);
    img[M + kSlotSchwelleOn] = kDefaultSchwelleOn;
    img[M + kSlotSchwelleOff] = kDefaultSchwelleOff;
    img[M + kSlotWidR1] = kDefaultWidR1;
    img[M + kSlotWidR2] = kDefaultWidR2;
    img[M + kSlotAnalogAenderung] = kDefaultAnalogAenderung;
    img[M + kSlotSonderfunktionen] = 0;
    img[M + kSlotRepeaterLow] = 0;
    img[M + kSlotRepeaterHigh] = 0;
    for (int w = 0; w < 4; ++w) {
        // Zeros mean a digital input without hold time; the input's GlobaleFlags cell is not
        // touched.
        img[M + kSlotInput(w)] = 0;
        img[M + kSlotInput(w) + kInTyp] = 0;
    }
    // The Master's outputs follow Slave1, a Slave's follow the Master.
    const std::int32_t partnerSource = quelleOfDevice(d == 0 ? 1 : 0);
    constexpr std::int32_t lowOnError = 1 << kOutFlagBitErrorLow;
    for (int w = 0; w < 4; ++w) {
        const int O = M + kSlotOutput(w);
        img[O + kOutQuelle] = partnerSource;
        img[O + kOutElement] = w;
        img[O + kOutFunktion] = kFunktion1zu1;
        img[O + kOutFlags] = lowOnError;
    }
    // Must follow the loop above, which has just given this output the partner's fourth input. The
    // flags become 2 + 4 = 6.
    if (m == 0) {
        // The base module's fourth output reports the general error status.
        const int O = M + kSlotOutput(3);
        img[O + kOutQuelle] = kQuelleStatus;
        img[O + kOutElement] = kStatusFehlerAllgemein;
        img[O + kOutFunktion] = kFunktionStatusAusgang;
        img[O + kOutFlags] = (1 << kOutFlagBitInvert) | lowOnError;
    }
    for (int c = 0; c < 4; ++c) {
        const int K = M + kSlotKombination(c);
        for (int t = 0; t < 4; ++t) {
            // For the Master the partner is source 6, so term 2 gets 6 x 256 + 2 = 1538, the form
            // combinationText splits again.
            img[K + kKombiTerm(t)] = partnerSource * 256 + t;
            // Unused term, operator OR; the last term's flags keep their content.
            if (t < 3) img[K + kKombiTerm(t) + kKombiTermFlags] = kKombiOr;
        }
    }
}

// The baud rate cell holds a list code, not a speed, so the divisor is written with it to keep the
// two in step. A control value of 0 means RS232, no parity and one stop bit.
void Configuration::setRSDefaults(int d) {
    if (d < 0 || d >= kMaxDevices) return;
    const int M = slotAddress(d, kRsSlot);
    cfgImage[M + kRsBaudrate] = kDefaultBaudrate;
    cfgImage[M + kRsBaudDivisor] = baudDivisor(kDefaultBaudrate);
    cfgImage[M + kRsCtrl] = 0;
    cfgImage[M + kRsMaxTxD] = 0;
}

void Configuration::resetPattern() {
    for (int d = 0; d < kMaxDevices; ++d) {
        pattern[d].fill(0);
        // Set after the fill, which would wipe it; device 3 starts at 3 x 6 = 18.
        pattern[d][kPatternRowStart] = d * kPatternStoredBytes;
    }
    pattern[0][kPatternDataBytes] = 1;
    pattern[0][kPatternModule(0)] = kModule4in4out;
    pattern[1][kPatternDataBytes] = 1;
    pattern[1][kPatternModule(0)] = kModule4in4out;
    // Brings the image and the device copies in line with the new rows.
    writePattern();
}

// Rebuilds the device table, then gives every device, not just the two listed there, defaults for
// its base slot. Other slots keep their cells. statusChanged comes last, when the image is
// complete.
void Configuration::newSystemDefaults() {
    anzahlGeraete = 0;
    resetPattern();
    for (int d = 0; d < kMaxDevices; ++d)
        setModuleDefaults(d, 0);
    statusChanged();
}

}  // namespace zr80
