// The calibration windows against the emulated device: the page read when a
// window opens, the readings and outputs every tick, and the page written
// with verification only when the operator asks and the values make sense.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "calibration/cal_in_window.h"
#include "calibration/cal_out_window.h"
#include "device/connection.h"
#include "device/protocol.h"
#include "device/transfer_window.h"
#include "device/transfers.h"
#include "model/configuration.h"
#include "sim/emulated_bus.h"

namespace zr80::calibration {
namespace {

constexpr std::uint32_t kPage = protocol::kCalibrationPage;

struct Log : InfoLog {
    std::vector<std::string> lines;
    void info(const std::string& m, bool) override { lines.push_back(m); }
};
struct NoDialogs : Dialogs {
    bool confirmYesCancel(const std::string&, const std::string&) override { return true; }
    bool confirmYesNo(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> openConfigFile(const std::string&) override { return {}; }
    std::optional<std::string> saveConfigFile(const std::string&) override { return {}; }
};
struct FixedClock : Clock {
    CivilDate today() override { return {15, 12, 2026}; }
    std::string dateText() override { return "15.12.2026"; }
    std::string timeText() override { return "12:00:00"; }
};
// The window's event loop runs while a page moves: whatever it calls then
// is in `whileTransferring`.
struct LiveWindow : device::NullTransferWindow {
    std::function<void()> whileTransferring;
    void keepAlive() override {
        if (whileTransferring) whileTransferring();
    }
};

class CalibrationWindowsTest : public ::testing::Test {
  protected:
    CalibrationWindowsTest() {
        bus.setRestartDelayMs(0);
        bus.device().setInputDrift(0);
        cfg.newSystemDefaults();
        cfg.buildSystemTree();
        transfers.setWindow(&window);
        // A page as a device brings it: every word different.
        for (std::uint32_t i = 0; i < 1024; ++i)
            bus.device().setFlashWord(kPage + i,
                                      static_cast<std::uint16_t>(i % 2 ? i & 0xFF : 1000 + i));
        EXPECT_TRUE(connection.USBenumerate());
        calIn.onTimerSwitched = [this](bool on) { timerSwitches.push_back(on); };
        calOut.onTimerSwitched = [this](bool on) { timerSwitches.push_back(on); };
    }
    std::vector<std::uint16_t> page() {
        std::vector<std::uint16_t> words;
        for (std::uint32_t i = 0; i < 1024; ++i)
            words.push_back(bus.device().flashWord(kPage + i));
        return words;
    }
    // Page words that differ from `before`.
    std::vector<int> changedWords(const std::vector<std::uint16_t>& before) {
        std::vector<int> changed;
        const std::vector<std::uint16_t> now = page();
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] != before[i]) changed.push_back(static_cast<int>(i));
        return changed;
    }
    void setRaw(int input, std::uint16_t raw) {
        bus.device().settings().inputs[static_cast<std::size_t>(input - 1)].raw = raw;
    }
    bool paneHas(const MemoCtl& m, const std::string& line) {
        return std::find(m.lines.begin(), m.lines.end(), line) != m.lines.end();
    }

    sim::EmulatedBus bus;
    Configuration cfg;
    Log log;
    NoDialogs dialogs;
    FixedClock clock;
    LiveWindow window;
    device::Connection connection{bus, cfg, log};
    device::Transfers transfers{connection, cfg, log, dialogs, clock};
    int beeps = 0;
    std::vector<bool> timerSwitches;
    CalInWindow calIn{connection, transfers, [this] { ++beeps; }};
    CalOutWindow calOut{connection, transfers, [this] { ++beeps; }};
};

// ------------------------------------------------------------------ input --

TEST_F(CalibrationWindowsTest, InputWindowOpensWithThePageAndItsTexts) {
    calIn.FormShow(2064 + 2048 + 128 + 12);
    EXPECT_EQ(calIn.caption, "Kalibrierung Eingang Slave1.Erweiterung1.in3");
    EXPECT_EQ(calIn.LGeraet.text, "Slave1");
    EXPECT_EQ(calIn.Leingang.text, "in13");
    EXPECT_EQ(calIn.BOK.text, "Kalibriere in13");
    EXPECT_EQ(calIn.Minfo.lines,
              (std::vector<std::string>{
                  "", "Kalibrierung Eingang Slave1", "",
                  "An den Eingang in13 eine kalibrierte Spannung von 10,00V bzw. anlegen bzw. "
                  "einen kalibrierten Strom von 20,00mA einspeisen!",
                  "Erst danach den Button \"Kalibriere\" drücken"}));
    ASSERT_EQ(calIn.Mflash.lines.size(), 1024u);
    EXPECT_EQ(calIn.Mflash.lines[2], "2:  1002");
    EXPECT_EQ(calIn.Mflash.lines[3], "3:  3");
    EXPECT_TRUE(calIn.timer.running);
    EXPECT_TRUE(calIn.BOK.enabled);
}

TEST_F(CalibrationWindowsTest, ReadingsFollowTheDevice) {
    setRaw(1, 2950);
    setRaw(3, 1234);
    calIn.FormShow(2064 + 12);  // in3
    calIn.TimerReadTimer();
    EXPECT_EQ(calIn.LADroh.text, "1234");
    EXPECT_EQ(calIn.LADrohN[0].text, "2950");
    // The device scales by the factors the page holds: 1000 and 1024.
    EXPECT_EQ(calIn.LADcalN[0].text, "360");
    EXPECT_EQ(calIn.LADcal.text, "154");
}

TEST_F(CalibrationWindowsTest, CalibratingWritesOnlyTheFactorAndReadsItBack) {
    calIn.FormShow(2064);
    setRaw(1, 2950);
    calIn.TimerReadTimer();
    const std::vector<std::uint16_t> before = page();
    timerSwitches.clear();
    // The event loop runs during the page transfers: a tick there must not
    // come between the page's requests.
    int ticksDuringTransfer = 0;
    window.whileTransferring = [&] {
        ++ticksDuringTransfer;
        calIn.TimerReadTimer();
    };
    const std::uint64_t requestsBefore = bus.requestCount();
    ASSERT_EQ(calIn.operate("BOK", ""), std::nullopt);
    window.whileTransferring = nullptr;

    EXPECT_EQ(changedWords(before), (std::vector<int>{0}));
    EXPECT_EQ(bus.device().flashWord(kPage), 8331);
    EXPECT_GT(ticksDuringTransfer, 0);
    // Erase 1 + write 32 + verify 32 + reading back 32: no input read among them.
    EXPECT_EQ(bus.requestCount() - requestsBefore, 97u);
    EXPECT_EQ(timerSwitches, (std::vector<bool>{false, true}));
    EXPECT_TRUE(paneHas(calIn.Minfo, "write cal data...done"));
    EXPECT_EQ(calIn.Mflash.lines[0], "0:  8331") << "read back after the write";

    // The device now reads the target with the new factor.
    calIn.TimerReadTimer();
    EXPECT_EQ(calIn.LADcal.text, "3000");
}

TEST_F(CalibrationWindowsTest, NoSignalOrAFactorBeyondAWordIsRefused) {
    struct Case {
        std::uint16_t raw;
        const char* voltage;
        bool writes;
    };
    for (const Case& c : {Case{100, "10000", false}, Case{101, "300", true},
                          Case{101, "10000", false}, Case{0, "10000", false}}) {
        calIn.FormShow(2064);
        setRaw(1, c.raw);
        calIn.TimerReadTimer();
        ASSERT_EQ(calIn.operate("ME_KalIn_U", c.voltage), std::nullopt);
        const std::vector<std::uint16_t> before = page();
        const int beepsBefore = beeps;
        ASSERT_EQ(calIn.operate("BOK", ""), std::nullopt);
        EXPECT_EQ(changedWords(before).empty(), !c.writes) << c.raw << " " << c.voltage;
        EXPECT_EQ(beeps - beepsBefore, c.writes ? 0 : 1) << c.raw << " " << c.voltage;
        EXPECT_TRUE(calIn.timer.running);
        if (c.raw <= 100) {
            EXPECT_EQ(calIn.Minfo.lines.back(), kMsgNoSignal);
        }
    }
}

TEST_F(CalibrationWindowsTest, AFailedVerifyIsNeverReportedAsDone) {
    bus.setFaults({{sim::SimFault::Kind::stuckBits, 0, false, kPage}});
    calIn.FormShow(2064);
    setRaw(1, 2950);
    calIn.TimerReadTimer();
    ASSERT_EQ(calIn.operate("BOK", ""), std::nullopt);
    EXPECT_FALSE(paneHas(calIn.Minfo, "write cal data...done"));
    EXPECT_EQ(calIn.Minfo.lines.back(), kMsgPageNotWritten);
    EXPECT_EQ(transfers.calValues[0], 8331) << "kept for the next try";
    EXPECT_TRUE(calIn.timer.running);
}

TEST_F(CalibrationWindowsTest, AnUnreadPageIsNeverWrittenOver) {
    bus.setFaults({{sim::SimFault::Kind::drop, 3, true, 0}});
    calIn.FormShow(2064);
    EXPECT_TRUE(paneHas(calIn.Minfo, kMsgPageNotRead));
    EXPECT_FALSE(calIn.BOK.enabled);
    EXPECT_EQ(calIn.operate("BOK", ""), "control 'BOK' is disabled");
}

TEST_F(CalibrationWindowsTest, EveryControlIsKnownByName) {
    const std::vector<std::string> in = calIn.controlNames();
    for (const char* name : {"ME_KalIn_U", "ME_KalIn_I", "Lsoll", "LADroh", "LADcal", "BOK",
                             "Bcancel", "Minfo", "Mflash", "Bwrite", "LADroh4", "LADcal1"})
        EXPECT_NE(std::find(in.begin(), in.end(), name), in.end()) << name;
    EXPECT_EQ(calIn.operate("Lsoll", "1"), "'Lsoll' shows a value; it cannot be operated");
    calIn.FormShow(2064);
    ASSERT_EQ(calIn.operate("Bcancel", ""), std::nullopt);
    EXPECT_TRUE(calIn.closeRequested);
    EXPECT_FALSE(calIn.timer.running);
}

// ----------------------------------------------------------------- output --

// Out1 of the Master: record at page word 256.
constexpr int kOut1 = 2088;
constexpr int kOut2 = 2098;

void putRecord(sim::EmulatedBus& bus, int base, int flags, int inMin, int inMax, int outMin,
               int outMax) {
    const auto at = [&](int w) { return kPage + static_cast<std::uint32_t>(base + w); };
    bus.device().setFlashWord(at(kRecFlags), static_cast<std::uint16_t>(flags));
    bus.device().setFlashWord(at(kRecInMin), static_cast<std::uint16_t>(inMin));
    bus.device().setFlashWord(at(kRecInMax), static_cast<std::uint16_t>(inMax));
    bus.device().setFlashWord(at(kRecOutMin), static_cast<std::uint16_t>(outMin));
    bus.device().setFlashWord(at(kRecOutMax), static_cast<std::uint16_t>(outMax));
}

TEST_F(CalibrationWindowsTest, OutputWindowShowsWhatTheDeviceHoldsForThatOutput) {
    putRecord(bus, 256, kFlagCurrent | kFlagInvert, 0, 3000, 2400, 12000);
    putRecord(bus, 272, kFlagThreshold, 0, 1500, 0, 6000);
    calOut.FormShow(kOut1);
    EXPECT_EQ(calOut.caption, "Kalibrierung Ausgang Master.Grundmodul.out1");
    EXPECT_EQ(calOut.Bcal.text, "Kalibriere out1");
    EXPECT_EQ(calOut.Bpara.text, "Parametriere out1");
    EXPECT_TRUE(calOut.RBI.checked);
    EXPECT_TRUE(calOut.CBinvert.checked);
    EXPECT_FALSE(calOut.CBschwellwert.checked);
    EXPECT_EQ(calOut.units[0].text, "µA");
    EXPECT_EQ(calOut.Ecal_outmax.text, "20000");
    EXPECT_EQ(calOut.Ecal_out_mymin.text, "4000");
    EXPECT_EQ(calOut.Ecal_out_mymax.text, "20000");
    EXPECT_EQ(calOut.Esollwert.text, "20000");
    EXPECT_EQ(calOut.Minfo.lines.front(), "Kalibrierung und Einstellung Master.out1.");

    // A second output: its own ranges, none carried over from the first.
    const std::vector<std::uint16_t> before = page();
    calOut.FormShow(kOut2);
    EXPECT_TRUE(calOut.RBU.checked);
    EXPECT_TRUE(calOut.CBschwellwert.checked);
    EXPECT_EQ(calOut.units[5].text, "mV");
    EXPECT_EQ(calOut.Ecal_outmax.text, "5000");
    EXPECT_EQ(calOut.Ecal_out_mymax.text, "5000");
    ASSERT_EQ(calOut.operate("Bpara", ""), std::nullopt);
    EXPECT_TRUE(changedWords(before).empty()) << "nothing edited, nothing changed";
    EXPECT_EQ(calOut.Minfo.lines.back(), "write output signal parameters... done");
}

TEST_F(CalibrationWindowsTest, AnErasedRecordStartsFromThePlainVoltageOutput) {
    for (std::uint32_t w = 0; w < 16; ++w)
        bus.device().setFlashWord(kPage + 256 + w, 0xFFFF);
    calOut.FormShow(kOut1);
    EXPECT_TRUE(calOut.RBU.checked);
    EXPECT_FALSE(calOut.CBinvert.checked);
    EXPECT_FALSE(calOut.CBschwellwert.checked);
    EXPECT_EQ(calOut.Ecal_outmax.text, "10000");
    EXPECT_EQ(calOut.Ecal_out_mymin.text, "0");
    EXPECT_TRUE(paneHas(calOut.Minfo, kMsgErasedRecord));
    ASSERT_EQ(calOut.operate("Bpara", ""), std::nullopt);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecFlags), 0);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecOutMax), 12000);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecCustomScale), 8192);
}

TEST_F(CalibrationWindowsTest, ParametersFromTheFieldsGoIntoTheRecord) {
    putRecord(bus, 256, 0, 0, 3000, 0, 12000);
    calOut.FormShow(kOut1);
    const std::vector<std::uint16_t> before = page();
    ASSERT_EQ(calOut.operate("Ecal_out_mymin", "2000"), std::nullopt);
    const std::vector<std::string> tail(calOut.Minfo.lines.end() - 4, calOut.Minfo.lines.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"Rohmax: 3000 Rohmin: 0", "offset: 600",
                                        "Rohbereich: 3000 Endbereich: 2400", "ergibt: 6554"}));
    ASSERT_EQ(calOut.operate("CBinvert", "1"), std::nullopt);
    ASSERT_EQ(calOut.operate("Bpara", ""), std::nullopt);
    EXPECT_EQ(changedWords(before), (std::vector<int>{257, 264, 266, 268}));
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecOutMin), 2400);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecCustomScale), 6554);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecCustomOffset), 750);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecFlags), kFlagInvert);
}

TEST_F(CalibrationWindowsTest, SwitchingTheUnitKeepsTheNumbers) {
    putRecord(bus, 256, 0, 0, 3000, 0, 12000);
    calOut.FormShow(kOut1);
    ASSERT_EQ(calOut.operate("RBI", "1"), std::nullopt);
    EXPECT_EQ(calOut.Ecal_outmax.text, "10000");
    EXPECT_EQ(transfers.calValues[256 + kRecInMax], 1500);
    EXPECT_EQ(transfers.calValues[256 + kRecFlags], kFlagCurrent);
    EXPECT_EQ(calOut.units[1].text, "µA");
    EXPECT_EQ(calOut.target(), 5000) << "the target field's 10000 is now µA";
}

TEST_F(CalibrationWindowsTest, CalibratingTheOutputStoresTheScale) {
    putRecord(bus, 256, 0, 0, 3000, 0, 12000);
    calOut.FormShow(kOut1);
    calOut.TimerexchangeTimer();
    EXPECT_EQ(bus.device().outputs()[0], 12000);
    EXPECT_EQ(bus.device().outputKinds()[0], 0);
    ASSERT_EQ(calOut.operate("Emesswert", "9950"), std::nullopt);
    timerSwitches.clear();
    ASSERT_EQ(calOut.operate("Bcal", ""), std::nullopt);
    EXPECT_EQ(bus.device().flashWord(kPage + 256), 8233);
    EXPECT_EQ(calOut.Minfo.lines.back(), "write calibration data... done");
    EXPECT_EQ(timerSwitches, (std::vector<bool>{false, true}));

    // In "cal" mode the output follows the calibrated value; no calibration.
    ASSERT_EQ(calOut.operate("RBtyp2", "1"), std::nullopt);
    EXPECT_EQ(calOut.operate("Bcal", ""), "control 'Bcal' is disabled");
    calOut.TimerexchangeTimer();
    EXPECT_EQ(bus.device().outputKinds()[0], 1);
}

TEST_F(CalibrationWindowsTest, AScaleBeyondAWordIsNotWritten) {
    putRecord(bus, 256, 0, 0, 3000, 0, 12000);
    calOut.FormShow(kOut1);
    const std::vector<std::uint16_t> before = page();
    ASSERT_EQ(calOut.operate("Emesswert", "1"), std::nullopt);  // 10000 / 1 × 8192
    ASSERT_EQ(calOut.operate("Bcal", ""), std::nullopt);
    EXPECT_TRUE(changedWords(before).empty());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(calOut.timer.running);
}

TEST_F(CalibrationWindowsTest, TheDeviceGoneStopsTheTimer) {
    calOut.FormShow(kOut1);
    bus.setFaults({{sim::SimFault::Kind::unplug, bus.requestCount() + 1, false, 0}});
    calOut.TimerexchangeTimer();
    EXPECT_FALSE(calOut.timer.running);
    EXPECT_TRUE(paneHas(calOut.Minfo, kMsgDeviceLost));
}

}  // namespace
}  // namespace zr80::calibration
