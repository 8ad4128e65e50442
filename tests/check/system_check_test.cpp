/*
 * Tests the configuration checker, which returns a list of findings, and the radio duty-cycle
 * figures behind one of its rules. The tables of cases drive parameterized tests: a new system,
 * known to give no findings, gets a change in its cells or nodes, checkSystem runs, and the result
 * is compared by rule, severity, node and path. Because the starting point is free of findings,
 * whatever appears comes from the change. Code that writes cells behind the timing directly has to
 * call recalcTiming before the check, while setText and setRaw keep node and cell in step
 * themselves.
 */
#include "check/system_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "model/configuration.h"
#include "model/layout.h"
#include "session/session.h"
#include "slotplan/slot_plan.h"
#include "support/new_system.h"

namespace zr80 {
namespace {

// A new system with the addresses and changes the rules' fixtures use.
struct CheckedSystem : testing_support::NewSystem {
    bool fileCompatible = true;  // false: the file of an older version
    // Gives a cell address, not a node index: callers add a field offset such as kOutQuelle to it.
    // outputNode is the counterpart that yields the node a finding names.
    std::int32_t output(int d, int s, int w) { return slotAddress(d, s) + kSlotOutput(w); }
    // Address of term t in combination c. The first cell holds source and element, and the cell at
    // kKombiTermFlags holds the operator and the used bit.
    std::int32_t term(int d, int s, int c, int t) {
        return slotAddress(d, s) + kSlotKombination(c) + kKombiTerm(t);
    }
    // Goes from node to cells: the text is stored first, because setData then takes over what the
    // node holds.
    void setText(int node, const std::string& text) {
        cfg.nodeValues[static_cast<std::size_t>(node)].text = text;
        cfg.setData(node);
    }
    // The opposite direction to setText: the raw cell is written first and getData then refreshes
    // the node, so a later read of the node does not see the old value.
    void setRaw(int node, std::int32_t addr, std::int32_t raw) {
        cell(addr) = raw;
        cfg.getData(node);
    }
};

// Built from slotNode, whereas CheckedSystem::output is built from slotAddress. Node indices and
// cell addresses are separate numberings and must not be mixed in a case.
int outputNode(int d, int s, int w) {
    return slotNode(d, s) + kModOutput(w);
}
int combinationNode(int d, int s, int c) {
    return slotNode(d, s) + kModKombination(c);
}

// Streamed into the assertions, so it is evaluated only when one fails. It prints one line per
// finding, with severity, rule, node, path and text.
std::string describe(const std::vector<Finding>& fs) {
    std::string out;
    for (const Finding& f : fs)
        out += std::string(severityText(f.severity)) + " " + f.rule + " @" +
               std::to_string(f.node) + " " + f.path + ": " + f.text + "\n";
    // An empty list is spelled out, so that a failure caused by a missing finding does not end in
    // a blank message.
    return out.empty() ? "(none)\n" : out;
}

// The other tests rest on this one: if a new system had a finding of its own, the cases that
// demand exactly one would fail with it.
TEST(SystemCheck, NewSystemAndStartUpSystemHaveNoFindings) {
    CheckedSystem s;
    EXPECT_TRUE(checkSystem(s.cfg).empty()) << describe(checkSystem(s.cfg));

    // The second system is set up without the fixture, with defaults first and the tree built
    // afterwards, to show that this route also ends without findings.
    Configuration started;
    started.newSystemDefaults();
    started.buildSystemTree();
    EXPECT_TRUE(checkSystem(started).empty()) << describe(checkSystem(started));
}

struct RuleCase {
    const char* name;
    // Applied to a system fresh for this case, so changes cannot leak from one case into the next.
    std::function<void(CheckedSystem&)> change;
    Severity severity;
    const char* rule;
    // Also yields the expected path, which the test takes from captionPath for this node.
    int node;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state; the test body creates the system itself.
class SystemCheckRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SystemCheckRule, FindsExactlyThisOne) {
    const RuleCase& c = GetParam();
    CheckedSystem s;
    c.change(s);
    const std::vector<Finding> fs = checkSystem(s.cfg, s.fileCompatible);
    // Must be an ASSERT: with an empty list, the fs[0] below would read past the end. Exactly one
    // also means that the change may not set off a second rule.
    ASSERT_EQ(fs.size(), 1u) << describe(fs);
    EXPECT_EQ(fs[0].severity, c.severity) << describe(fs);
    EXPECT_EQ(fs[0].rule, c.rule) << describe(fs);
    EXPECT_EQ(fs[0].node, c.node) << describe(fs);
    EXPECT_EQ(fs[0].path, s.cfg.captionPath(c.node));
    EXPECT_FALSE(fs[0].text.empty());
}

// Slave 1 is device 1; the Master's outputs read Slave 1 and its
// combinations name Slave 1's inputs after "new file".
const RuleCase kRuleCases[] = {
    {"OutputReadsMissingDevice",
     [](CheckedSystem& s) { s.cell(s.output(0, 0, 0) + kOutQuelle) = quelleOfDevice(5); },
     Severity::fehler, "quelle-geraet", outputNode(0, 0, 0)},
    {"OutputReadsInputOfMissingExtension",
     [](CheckedSystem& s) { s.cell(s.output(0, 0, 1) + kOutElement) = 4; },  // in11
     Severity::fehler, "eingang-fehlt", outputNode(0, 0, 1)},
    {"OutputReportsErrorOfMissingDevice",
     [](CheckedSystem& s) {
         // The source decides how the element is read. Under kQuelleStatus, element 13 (6 + 7)
         // refers to device 7, which this system lacks, so the rule is the one for a missing
         // device.
         s.cell(s.output(1, 0, 2) + kOutQuelle) = kQuelleStatus;
         s.cell(s.output(1, 0, 2) + kOutElement) = 6 + 7;  // Fehler mit Slave7
     },
     Severity::fehler, "quelle-geraet", outputNode(1, 0, 2)},
    {"OutputSourceBeyondList",
     [](CheckedSystem& s) { s.cell(s.output(0, 0, 0) + kOutQuelle) = 36; }, Severity::fehler,
     "code-unbekannt", outputNode(0, 0, 0)},
    {"OutputFunctionBeyondList",
     [](CheckedSystem& s) { s.cell(s.output(1, 0, 1) + kOutFunktion) = 9; }, Severity::fehler,
     "code-unbekannt", outputNode(1, 0, 1)},
    {"StatusFunctionOutsideTheStatusOutput",
     [](CheckedSystem& s) { s.cell(s.output(1, 0, 0) + kOutFunktion) = kFunktionStatusAusgang; },
     Severity::fehler, "code-unbekannt", outputNode(1, 0, 0)},
    {"ErrorBehaviourBeyondList",
     [](CheckedSystem& s) { s.cell(s.output(0, 0, 2) + kOutFlags) = 5 << kOutFlagBitErrorLow; },
     Severity::fehler, "code-unbekannt", outputNode(0, 0, 2)},
    {"GlobalFlagBeyondList",
     [](CheckedSystem& s) {
         // Element 4 means in11 in the case above that leaves the source at a device; with the
         // global flags as source the same number is past the end of the list.
         s.cell(s.output(0, 0, 0) + kOutQuelle) = kQuelleGlobaleFlags;
         s.cell(s.output(0, 0, 0) + kOutElement) = 4;
     },
     Severity::fehler, "code-unbekannt", outputNode(0, 0, 0)},
    {"PulseWithoutDuration",
     [](CheckedSystem& s) { s.cell(s.output(0, 0, 0) + kOutFunktion) = kFunktionImpuls; },
     Severity::warnung, "impuls-null", outputNode(0, 0, 0)},
    {"OutputFollowsEmptyCombination",
     [](CheckedSystem& s) {
         // Combinations count from 0, so element 2 is the third one. It has no used term here, and
         // following it earns only a warning.
         s.cell(s.output(0, 0, 0) + kOutQuelle) = kQuelleKombination;
         s.cell(s.output(0, 0, 0) + kOutElement) = 2;
     },
     Severity::warnung, "kombination-leer", outputNode(0, 0, 0)},
    {"AnalogOutputReadsDigitalInput",
     [](CheckedSystem& s) { s.cell(s.output(0, 0, 0) + kOutFlags) |= 1 << kOutFlagBitAnalog; },
     Severity::hinweis, "analog-digital", outputNode(0, 0, 0)},
    {"TermReadsMissingDevice",
     [](CheckedSystem& s) {
         // A term's source sits in the high byte and its element in the low byte, so the shift
         // leaves element 0. The used bit lies in a separate cell and has to be set for the term
         // to count.
         s.cell(s.term(0, 0, 1, 0)) = quelleOfDevice(3) << 8;
         s.cell(s.term(0, 0, 1, 0) + kKombiTermFlags) = 1 << kKombiBitUsed;
     },
     Severity::fehler, "quelle-geraet", combinationNode(0, 0, 1)},
    {"TermSourceBeyondList",
     [](CheckedSystem& s) {
         // A fixed value is a source the outputs know, but it is not in the list for terms.
         s.cell(s.term(1, 0, 0, 2)) = kQuelleFestwert << 8;
         s.cell(s.term(1, 0, 0, 2) + kKombiTermFlags) = 1 << kKombiBitUsed;
     },
     Severity::fehler, "code-unbekannt", combinationNode(1, 0, 0)},
    {"TermOperatorBeyondListBeforeAnotherTerm",
     [](CheckedSystem& s) {
         // Operator 3 shares the cell with the used bit. The second term is marked as used so that
         // the operator has something to join.
         s.cell(s.term(0, 0, 3, 0) + kKombiTermFlags) = (1 << kKombiBitUsed) | 3;
         s.cell(s.term(0, 0, 3, 1) + kKombiTermFlags) = 1 << kKombiBitUsed;
     },
     Severity::fehler, "code-unbekannt", combinationNode(0, 0, 3)},
    {"CombinationReadsItself",
     [](CheckedSystem& s) {
         // The low byte 2 equals the combination index passed to term, which is what makes the
         // reference circular.
         s.cell(s.term(0, 0, 2, 0)) = (kQuelleKombination << 8) | 2;
         s.cell(s.term(0, 0, 2, 0) + kKombiTermFlags) = 1 << kKombiBitUsed;
     },
     Severity::fehler, "kombination-selbst", combinationNode(0, 0, 2)},
    {"RepeaterForMissingDevice",
     [](CheckedSystem& s) {
         // The low and high cells form one mask with a bit per device number, so bit 0 of the high
         // cell stands for device 16. Timing is recalculated because the mask was written
         // directly.
         s.cell(deviceBase(1) + kDevAddrRepeaterHigh) = 1;  // bit 16: Slave 16
         s.cfg.recalcTiming(false);
     },
     Severity::fehler, "repeater-geraet", deviceBase(1) + kDevNodeRepeaterfunktion},
    {"RepeaterForItself",
     [](CheckedSystem& s) {
         // Bit 1 in the mask of device 1 is the device itself.
         s.cell(deviceBase(1) + kDevAddrRepeaterLow) = 1 << 1;
         s.cfg.recalcTiming(false);
     },
     Severity::fehler, "repeater-selbst", deviceBase(1) + kDevNodeRepeaterfunktion},
    {"SwitchOffAboveSwitchOn",
     [](CheckedSystem& s) {
         // Off at 400 above On at 300 is an error; the next case sets Off equal to On, which is
         // only a warning.
         s.cell(slotAddress(1, 0) + kSlotSchwelleOff) = 400;
         s.cell(slotAddress(1, 0) + kSlotSchwelleOn) = 300;
     },
     Severity::fehler, "schwelle-hysterese", slotNode(1, 0)},
    {"NoHysteresis",
     [](CheckedSystem& s) { s.cell(slotAddress(0, 0) + kSlotSchwelleOff) = kDefaultSchwelleOn; },
     Severity::warnung, "schwelle-hysterese", slotNode(0, 0)},
    {"FileOfOlderVersion", [](CheckedSystem& s) { s.fileCompatible = false; }, Severity::warnung,
     "datei-version", kNodeSystem},
    {"TimeoutNotLongerThanReportPeriod",
     [](CheckedSystem& s) { s.setRaw(kNodeTimeout, kAddrTimeout, 40); },  // 4000 ms
     Severity::fehler, "timeout-zyklus", kNodeTimeout},
    {"TimeoutShorterThanTwoReportPeriods",
     [](CheckedSystem& s) { s.setRaw(kNodeTimeout, kAddrTimeout, 79); },  // 7900 ms
     Severity::warnung, "timeout-zyklus", kNodeTimeout},
    {"RsModuleSendsNothing", [](CheckedSystem& s) { s.cfg.addRSModule(1, kRsSlot); },
     Severity::hinweis, "rs-keine-daten", slotNode(1, kRsSlot)},
};

// The names become part of the test names, so each has to be unique in its table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Rules, SystemCheckRule, ::testing::ValuesIn(kRuleCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SystemCheck, ThresholdsOfAModuleWithoutDigitalInputsAreNotJudged) {
    CheckedSystem s;
    // Type 1 on all four inputs leaves the module with no digital input, and so nothing the
    // thresholds apply to.
    for (int k = 0; k < 4; ++k)
        s.cell(slotAddress(1, 0) + kSlotInput(k) + kInTyp) = 1;
    s.cell(slotAddress(1, 0) + kSlotSchwelleOff) = 1000;
    s.cfg.recalcTiming(false);
    // Only the threshold rule is ruled out. Changing the input types may raise other findings,
    // which this test leaves open.
    for (const Finding& f : checkSystem(s.cfg))
        EXPECT_NE(f.rule, "schwelle-hysterese") << describe(checkSystem(s.cfg));
}

// Counterpart of OutputReadsInputOfMissingExtension: elements 0 to 3 are inputs of the base
// module, so element 5 needs the module that is added to Slave 1 in slot 1.
TEST(SystemCheck, InputOfAnExistingExtensionIsFine) {
    CheckedSystem s;
    s.cfg.addModule(1, 1);
    s.cell(s.output(0, 0, 1) + kOutElement) = 5;  // in12
    EXPECT_TRUE(checkSystem(s.cfg).empty()) << describe(checkSystem(s.cfg));
}

TEST(SystemCheck, CycleBeyondItsSixteenBitCellsIsAnError) {
    CheckedSystem s;
    s.cfg.addRSModule(0, kRsSlot);
    // A length this large stretches the cycle beyond 65535, the most its 16-bit cells can hold.
    s.cell(slotAddress(0, kRsSlot) + kRsMaxTxD) = 5'000'000;
    s.cfg.recalcTiming(false);
    const std::vector<Finding> fs = checkSystem(s.cfg);
    // Searches the whole list instead of checking its size, because a value this extreme may
    // trigger further rules.
    const auto has = [&](const char* rule, Severity sev, int node) {
        for (const Finding& f : fs)
            if (f.rule == rule && f.severity == sev && f.node == node) return true;
        return false;
    };
    EXPECT_TRUE(has("zyklus-16bit", Severity::fehler, kNodeFunkzyklusDauer)) << describe(fs);
    EXPECT_TRUE(has("sendung-lang", Severity::hinweis, deviceBase(0))) << describe(fs);
}

TEST(SystemCheck, DamagedSpreadingFactorIsNamedWithoutTiming) {
    CheckedSystem s;
    // Text is packed two characters to a cell, low byte first, so these two cells spell "xyz",
    // which is no spreading factor.
    s.cell(kAddrSF) = 'x' | ('y' << 8);
    s.cell(kAddrSF + 1) = 'z';
    // Declared outside the macro, whose statement runs in a block of its own, so the result is
    // still there for the checks below.
    std::vector<Finding> fs;
    ASSERT_NO_THROW(fs = checkSystem(s.cfg));
    // One finding only: the unreadable factor is reported once and does not drag timing findings
    // along.
    ASSERT_EQ(fs.size(), 1u) << describe(fs);
    EXPECT_EQ(fs[0].rule, "text-beschaedigt");
    EXPECT_EQ(fs[0].severity, Severity::fehler);
}

TEST(SystemCheck, FindingsNameDeviceSettingsByTheirOwnDevice) {
    CheckedSystem s;
    s.cell(deviceBase(1) + kDevAddrRepeaterLow) = 1 << 1;
    s.cfg.recalcTiming(false);
    const std::vector<Finding> fs = checkSystem(s.cfg, s.fileCompatible);
    ASSERT_EQ(fs.size(), 1u) << describe(fs);
    // Written out as a literal, since the table test compares the path with captionPath and would
    // not notice if both were wrong in the same way.
    EXPECT_EQ(fs[0].path, "Slave 1/Repeaterfunktion");
}

TEST(SystemCheck, FindingsComeWorstFirst) {
    CheckedSystem s;
    s.setText(kNodeFrequenz868, "868100000");                         // a warning per device
    s.cell(s.output(0, 0, 0) + kOutFlags) |= 1 << kOutFlagBitAnalog;  // a hint
    s.cell(deviceBase(1) + kDevAddrRepeaterLow) = 1 << 1;             // an error
    s.cfg.recalcTiming(false);
    const std::vector<Finding> fs = checkSystem(s.cfg);
    // One error, one duty-cycle warning for each of the two devices, and one hint. The changes are
    // made in a different order, so the sequence below comes from sorting by severity and then by
    // device.
    ASSERT_EQ(fs.size(), 4u) << describe(fs);
    EXPECT_EQ(fs[0].severity, Severity::fehler);
    EXPECT_EQ(fs[1].severity, Severity::warnung);
    EXPECT_EQ(fs[1].node, deviceBase(0));  // Master before Slave 1
    EXPECT_EQ(fs[2].node, deviceBase(1));
    EXPECT_EQ(fs[3].severity, Severity::hinweis);
}

// --- cells the device cannot hold ---------------------------------------------

struct WidthCase {
    const char* name;
    // Its parity decides the width: an even address holds 0 to 65535, an odd one 0 to 255.
    std::int32_t address;
    std::int32_t value;
    int node;    // of the Fehler; -1: none expected
    int device;  // whose write it concerns; -1: every device's
    const char* path;
    const char* fits;  // as the text names it
};

void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.name;
}

class SystemCheckCellWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(SystemCheckCellWidth, AValueBeyondItsCellIsAFehlerNoWriteTakes) {
    const WidthCase& c = GetParam();
    CheckedSystem s;
    s.cell(c.address) = c.value;
    const std::vector<Finding> fs = checkSystem(s.cfg);
    // For the cases at the upper limit or exempt from the rule, an empty list is the whole
    // expectation, and path and fits stay unused.
    if (c.node < 0) {
        EXPECT_TRUE(fs.empty()) << describe(fs);
        return;
    }
    ASSERT_EQ(fs.size(), 1u) << describe(fs);
    const Finding& f = fs[0];
    EXPECT_EQ(f.severity, Severity::fehler);
    EXPECT_EQ(f.rule, "zelle-breite");
    // This flag is what marks the finding as one that stops a write, beyond its severity.
    EXPECT_TRUE(f.blocksWrite);
    EXPECT_EQ(f.node, c.node);
    EXPECT_EQ(f.device, c.device);
    EXPECT_EQ(f.path, c.path);
    // Looks for a part of the text only, with the address, the value and the width filled in, so
    // wording around it may change.
    EXPECT_NE(
        f.text.find("Zelle " + std::to_string(c.address) + " enthält " + std::to_string(c.value) +
                    "; das Gerät speichert an dieser Adresse nur " + c.fits),
        std::string::npos)
        << f.text;
    // The caption is looked up only when a device is given; with -1, deviceBase would lead to an
    // index that does not belong to a device.
    EXPECT_NE(f.text.find(c.device < 0 ? "So lässt sich kein Gerät beschreiben"
                                       : "So lässt sich \"" +
                                             s.cfg.nodeValues[deviceBase(c.device)].caption +
                                             "\" nicht beschreiben"),
              std::string::npos)
        << f.text;
}

// These three stand above the table because its rows read them while it is initialised, and
// objects in one file are initialised in order.
const std::int32_t kMasterOn = slotAddress(0, 0) + kSlotSchwelleOn;           // even
const std::int32_t kSlave1Divider = slotAddress(1, 0) + kSlotWidR1;           // even
const std::int32_t kMasterAnalog = slotAddress(0, 0) + kSlotAnalogAenderung;  // odd

// The rows test both sides of each limit: 65536 fails where 65535 passes, and 256 fails where 255
// passes. The version cell 0x10005 is 65541, yet gives no finding, as only its low 16 bits, 5,
// count.
const WidthCase kWidthCases[] = {
    {"EvenAbove16Bits", kMasterOn, 65536, slotNode(0, 0) + kModSchwelleOn, 0,
     "Master/Grundmodul/Schwelle On", "16 Bit (0 bis 65535)"},
    {"EvenNegative", kSlave1Divider, -1, slotNode(1, 0) + kModWidR1, 1, "Slave 1/Grundmodul/Wid-R1",
     "16 Bit (0 bis 65535)"},
    {"OddAbove8Bits", kAddrAnzahlGeraete, 256, kNodeAnzahlGeraete, -1,
     "Kommunikation/Anzahl Geräte", "8 Bit (0 bis 255)"},
    {"OddNegative", kMasterAnalog, -1, slotNode(0, 0) + kModAnalogAenderung, 0,
     "Master/Grundmodul/Analogänderung", "8 Bit (0 bis 255)"},
    // A device cell no node holds is named by its device.
    {"CellOfNoNode", deviceBase(1) + 1000, 70000, deviceBase(1), 1, "Slave 1",
     "16 Bit (0 bis 65535)"},
    {"EvenAtItsTop", kMasterOn, 65535, -1, -1, "", ""},
    {"OddAtItsTop", kMasterAnalog, 255, -1, -1, "", ""},
    // Major × 65536 + minor: the version cells travel as their low 16 bits.
    {"ToolVersionCell", 24, 0x10005, -1, -1, "", ""},
    {"FirmwareVersionCell", 26, 0x20017, -1, -1, "", ""},
    // Not sent as they stand: the device table is laid anew by every write,
    // the transfer block's device part is the written device's own, and a
    // device that is not in the system is never written.
    {"DeviceTable", kAddrPatternStart + 1, 1000, -1, -1, "", ""},
    {"TransferBlockDevicePart", kDevicePartStart + 10, 70000, -1, -1, "", ""},
    {"DeviceNotInTheSystem", slotAddress(5, 0) + kSlotSchwelleOn, 70000, -1, -1, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cells, SystemCheckCellWidth, ::testing::ValuesIn(kWidthCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- duty cycle ----------------------------------------------------------------

TEST(RadioBand, LimitsOfTheSubBands) {
    // The rows sit on band edges and in the gaps between them. 868.6 MHz still has 1 %, 868.65 MHz
    // lies in a gap and falls back to 0.1 %, and 868.7 MHz opens a band that has 0.1 % of its own.
    const struct {
        std::int64_t hz;
        double limit;
        // Tells a real 0.1 % band from the fallback, which has the same limit but an empty name.
        bool named;
    } cases[] = {
        {868'000'000, 1.0, true},  {868'100'000, 1.0, true},  {868'600'000, 1.0, true},
        {868'650'000, 0.1, false}, {868'700'000, 0.1, true},  {869'200'000, 0.1, true},
        {869'300'000, 0.1, false}, {869'400'000, 10.0, true}, {869'525'000, 10.0, true},
        {869'650'000, 10.0, true}, {869'700'000, 1.0, true},  {870'000'000, 1.0, true},
        {863'000'000, 0.1, false}, {433'920'000, 10.0, true}, {0, 0.1, false},
    };
    for (const auto& c : cases) {
        const RadioBand b = radioBandOf(c.hz);
        EXPECT_DOUBLE_EQ(b.limitPercent, c.limit) << c.hz;
        EXPECT_EQ(!b.name.empty(), c.named) << c.hz;
    }
}

TEST(DutyCycle, DefaultSystemSendsItsAirTimeOncePerReportInterval) {
    CheckedSystem s;
    // Works on the slot plan directly, without checkSystem, and gives one entry per device, here
    // Master and Slave 1.
    const std::vector<DutyCycle> dc = dutyCycles(computeSlotPlan(s.cfg));
    ASSERT_EQ(dc.size(), 2u);
    // 75 ms per transmission; the report interval (4000 ms) is longer than
    // the cycle (216 ms); the shortest cadence is 4 cycles.
    EXPECT_EQ(dc[0].airMs, 75);
    EXPECT_EQ(dc[0].regularPeriodMs, 4000);
    // 4 × 216 ms is 864 ms, so changes can raise the load from 1.875 % to about 8.7 %.
    EXPECT_EQ(dc[0].shortestPeriodMs, 4 * 216);
    EXPECT_DOUBLE_EQ(dc[0].regularPercent, 100.0 * 75 / 4000);
    EXPECT_DOUBLE_EQ(dc[0].worstPercent, 100.0 * 75 / 864);
}

struct DutyCase {
    const char* name;
    // In hertz, as text, since it is entered through the node.
    const char* frequency;
    std::int32_t meldeintervallRaw;  // x 10 ms
    std::int32_t sendungstakt;       // x cycle
    // Has no effect when expected is false, because then there is no finding to compare it with.
    Severity severity;
    bool expected;
};

void PrintTo(const DutyCase& c, std::ostream* os) {
    *os << c.name;
}

class SystemCheckDuty : public ::testing::TestWithParam<DutyCase> {};

// Exceeding the limit at the regular report rate is a warning; exceeding it only through frequent
// changes is a hint.
TEST_P(SystemCheckDuty, EveryDeviceAgainstTheLimitOfItsBand) {
    const DutyCase& c = GetParam();
    CheckedSystem s;
    s.setText(kNodeFrequenz868, c.frequency);
    s.setRaw(kNodeMeldeintervall, kAddrMeldeintervall, c.meldeintervallRaw);
    s.setRaw(kNodeSendungstakt, kAddrSendungstakt, c.sendungstakt);
    // The timeout counts in 100 ms, so this is 200 s, far above twice the longest interval of 20
    // s. Otherwise timeout-zyklus would add findings and break the count at the end.
    s.setRaw(kNodeTimeout, kAddrTimeout, 2000);  // long enough for any interval here
    const std::vector<Finding> fs = checkSystem(s.cfg);
    int duty = 0;
    for (const Finding& f : fs) {
        if (f.rule != "duty-cycle") continue;
        ++duty;
        EXPECT_EQ(f.severity, c.severity) << describe(fs);
        EXPECT_NE(f.severity, Severity::fehler);
    }
    // Two, because both devices send on the same band and each is judged for itself.
    EXPECT_EQ(duty, c.expected ? 2 : 0) << describe(fs);
    // The loop skipped other rules; this makes sure there were none.
    EXPECT_EQ(fs.size(), static_cast<std::size_t>(duty)) << describe(fs);
}

// At raw 2000 a device sends 75 ms every 20 s, or 0.375 %, which fits 1 %. With takt 4 the worst
// case stays at 8.7 %, hence the hint; with takt 99 it is 75 ms per 21384 ms, about 0.35 %, and
// nothing is reported.
const DutyCase kDutyCases[] = {
    // 75 ms per 4000 ms: 1.9 %; four cycles apart (864 ms): 8.7 %.
    {"TenPercentBandIsFine", "869500000", 400, 4, Severity::warnung, false},
    {"OnePercentBandWarns", "868100000", 400, 4, Severity::warnung, true},
    {"PointOnePercentBandWarns", "868900000", 400, 4, Severity::warnung, true},
    {"BetweenBandsCountsAsPointOnePercent", "869300000", 400, 4, Severity::warnung, true},
    {"UpperOnePercentBandWarns", "869800000", 400, 4, Severity::warnung, true},
    // Every 20 s is within 1 %; four cycles apart is not: a hint.
    {"OnlyFrequentChangesExceed", "868100000", 2000, 4, Severity::hinweis, true},
    // Changes at most every 99 cycles (21.4 s): never more than every 20 s.
    {"RareReportsAndRareChangesAreFine", "868100000", 2000, 99, Severity::hinweis, false},
};

INSTANTIATE_TEST_SUITE_P(Bands, SystemCheckDuty, ::testing::ValuesIn(kDutyCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zr80
