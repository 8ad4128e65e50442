// Which findings of the check a write of one device must be agreed to.
#include "check/write_findings.h"

#include <gtest/gtest.h>

#include <functional>

#include "check/system_check.h"
#include "model/layout.h"
#include "support/new_system.h"

namespace zr80 {
namespace {

// "new file": the Master's outputs 1-3 read Slave 1's inputs 1-3, Slave 1's
// read the Master's.
struct System : testing_support::NewSystem {
    // The slot is fixed at 0, as the cases use no outputs of extension modules.
    std::int32_t output(int d, int w) { return slotAddress(d, 0) + kSlotOutput(w); }
    // Device d reads nobody through its outputs.
    void readsNothing(int d) {
        // Covers the outputs only; sources named in combination terms stay as they are.
        for (int w = 0; w < 3; ++w)
            cell(output(d, w) + kOutQuelle) = kQuelleNotUsed;
    }
};

// Reduces findings to strings such as "Fehler quelle-geraet" and keeps their order, so a row can
// state its expected lists briefly.
std::vector<std::string> rules(const std::vector<Finding>& fs) {
    std::vector<std::string> out;
    for (const Finding& f : fs)
        out.push_back(std::string(severityText(f.severity)) + " " + f.rule);
    return out;
}

struct WriteCase {
    const char* name;
    std::function<void(System&)> change;
    int device;  // the one written
    std::vector<std::string> toAgree;
    std::vector<std::string> toShow;
    std::vector<std::string> blocking = {};
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteFindingsTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFindingsTest, FehlerThatGoIntoTheDeviceAreToBeAgreedTo) {
    const WriteCase& c = GetParam();
    System s;
    c.change(s);
    s.cfg.recalcTiming(false);
    const WriteFindings w = findingsForWrite(s.cfg, checkSystem(s.cfg), c.device);
    EXPECT_EQ(rules(w.toAgree), c.toAgree);
    EXPECT_EQ(rules(w.toShow), c.toShow);
    EXPECT_EQ(rules(w.blocking), c.blocking);
}

const auto missingSource = [](System& s) {
    s.cell(s.output(0, 0) + kOutQuelle) = quelleOfDevice(5);
};
const auto repeatsItself = [](System& s) { s.cell(deviceBase(1) + kDevAddrRepeaterLow) = 1 << 1; };
const auto slave1Thresholds = [](System& s) {
    s.cell(slotAddress(1, 0) + kSlotSchwelleOff) = 400;
    s.cell(slotAddress(1, 0) + kSlotSchwelleOn) = 300;
};
// 70000 in Slave 1's Schwelle On, whose inputs the Master reads.
const auto slave1CellTooWide = [](System& s) {
    s.cell(slotAddress(1, 0) + kSlotSchwelleOn) = 70000;
};
const auto shortTimeout = [](System& s) {
    s.cell(kAddrTimeout) = 40;  // 4000 ms, the report period
    s.cfg.getData(kNodeTimeout);
};

const WriteCase kWriteCases[] = {
    {"OwnOutputReadsAMissingDevice", missingSource, 0, {"Fehler quelle-geraet"}, {}},
    {"AnotherDevicesOutputReadsAMissingDevice", missingSource, 1, {}, {"Fehler quelle-geraet"}},
    // The repeater node lies just before the device's block.
    {"OwnRepeaterSetting", repeatsItself, 1, {"Fehler repeater-selbst"}, {}},
    {"AnotherDevicesRepeaterSetting", repeatsItself, 0, {}, {"Fehler repeater-selbst"}},
    {"ThresholdsOfAModuleWhoseInputsItReads",
     slave1Thresholds,
     0,
     {"Fehler schwelle-hysterese"},
     {}},
    {"ThresholdsOfAModuleItDoesNotRead",
     [](System& s) {
         slave1Thresholds(s);
         // With its outputs silenced the Master no longer reads Slave 1, so the same Fehler is
         // merely shown.
         s.readsNothing(0);
     },
     0,
     {},
     {"Fehler schwelle-hysterese"}},
    {"ThresholdsOfAModuleOneOfItsTermsReads",
     [](System& s) {
         slave1Thresholds(s);
         // Clears the outputs so that the term set below is the only reason left for agreement.
         s.readsNothing(0);
         // Third term of the second combination, so a search that stops at the first of either
         // would miss it.
         const std::int32_t t = slotAddress(0, 0) + kSlotKombination(1) + kKombiTerm(2);
         s.cell(t) = (quelleOfDevice(1) << 8) | 1;  // Slave 1 in2
         s.cell(t + kKombiTermFlags) = 1 << kKombiBitUsed;
     },
     0,
     {"Fehler schwelle-hysterese"},
     {}},
    {"SystemSettingsGoIntoEveryDeviceMaster", shortTimeout, 0, {"Fehler timeout-zyklus"}, {}},
    {"SystemSettingsGoIntoEveryDeviceSlave", shortTimeout, 1, {"Fehler timeout-zyklus"}, {}},
    {"AWarningIsOnlyShown",
     [](System& s) { s.cell(slotAddress(0, 0) + kSlotSchwelleOff) = kDefaultSchwelleOn; },
     0,
     {},
     {"Warnung schwelle-hysterese"}},
    {"AHintIsLeftToTheCheck", [](System& s) { s.cfg.addRSModule(1, kRsSlot); }, 1, {}, {}},
    // A cell the device cannot hold is never agreed to; it goes only into
    // its own device (the Master reading Slave 1's inputs included), but
    // the system part into every device.
    {"OwnCellTooWide", slave1CellTooWide, 1, {}, {}, {"Fehler zelle-breite"}},
    {"AnotherDevicesCellTooWide", slave1CellTooWide, 0, {}, {"Fehler zelle-breite"}, {}},
    {"SystemCellTooWide",
     [](System& s) { s.cell(kAddrAnzahlGeraete) = 1000; },
     1,
     {},
     {},
     {"Fehler zelle-breite"}},
    {"CellTooWideBesideAFehlerToAgree",
     [](System& s) {
         missingSource(s);
         s.cell(slotAddress(0, 0) + kSlotSchwelleOff) = -5;
     },
     0,
     {"Fehler quelle-geraet"},
     {},
     {"Fehler zelle-breite"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteFindingsTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zr80
