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
#include "device/transfers.h"
#include "model/configuration.h"
#include "sim/emulated_bus.h"
#include "support/emulated_device.h"

namespace zr80::calibration {
namespace {

// Word address of the page in the device's flash. Indexes used elsewhere in these tests are
// relative to it.
constexpr std::uint32_t kPage = protocol::kCalibrationPage;
// Out1 of the Master: record at page word 256.
constexpr int kOut1 = 2088;
// Ten nodes after out1. Its record starts at page word 272, 16 words after that of out1.
constexpr int kOut2 = 2098;

class CalibrationWindowsTest : public testing_support::EmulatedDeviceTest {
  protected:
    // Readings are made repeatable first, by a fixed clock and no input drift, and the page is
    // filled before the device is connected. In the pattern even words hold 1000 plus their index
    // and odd words the low byte of it: word 2 is 1002, word 3 is 3. Both windows report to the
    // same list of timer switches.
    CalibrationWindowsTest() {
        clock.set({15, 12, 2026}, {12, 0, 0});
        bus.device().setInputDrift(0);
        // A page as a device brings it: every word different.
        for (std::uint32_t i = 0; i < 1024; ++i)
            bus.device().setFlashWord(kPage + i,
                                      static_cast<std::uint16_t>(i % 2 ? i & 0xFF : 1000 + i));
        connect();
        calIn.onTimerSwitched = [this](bool on) { timerSwitches.push_back(on); };
        calOut.onTimerSwitched = [this](bool on) { timerSwitches.push_back(on); };
    }
    // A snapshot of the flash as the device holds it, not of the copy the windows work on. It must
    // cost no bus requests, since one test calls it between two request counts and still expects
    // the exact number.
    std::vector<std::uint16_t> page() {
        std::vector<std::uint16_t> words;
        for (std::uint32_t i = 0; i < 1024; ++i)
            words.push_back(deviceWord(kPage + i));
        return words;
    }
    // Page words that differ from `before`.
    std::vector<int> changedWords(const std::vector<std::uint16_t>& before) {
        // The indexes come out ascending, so tests compare them with a literal list. An empty list
        // means the flash holds the same values as before, which does not rule out that it was
        // rewritten with them.
        std::vector<int> changed;
        const std::vector<std::uint16_t> now = page();
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] != before[i]) changed.push_back(static_cast<int>(i));
        return changed;
    }
    // Inputs are numbered from 1 as on the device; the emulated settings count from 0.
    void setRaw(int input, std::uint16_t raw) {
        bus.device().settings().inputs[static_cast<std::size_t>(input - 1)].raw = raw;
    }
    // Matches a whole line anywhere in the pane. Tests that care about the order look at the last
    // line instead.
    bool paneHas(const MemoCtl& m, const std::string& line) {
        return std::find(m.lines.begin(), m.lines.end(), line) != m.lines.end();
    }

    // Declared before the windows, whose callbacks count into it; it therefore outlives them on
    // destruction.
    int beeps = 0;
    std::vector<bool> timerSwitches;
    CalInWindow calIn{connection, transfers, [this] { ++beeps; }};
    CalOutWindow calOut{connection, transfers, [this] { ++beeps; }};
};

// ------------------------------------------------------------------ input --

TEST_F(CalibrationWindowsTest, InputWindowOpensWithThePageAndItsTexts) {
    // Node numbers are sums: 2064 is the Master's in1, 2048 leads to the next device and 6 to the
    // next input, so this is in3 of Slave1.
    calIn.FormShow(2064 + 2048 + 12);
    EXPECT_EQ(calIn.caption, "Kalibrierung Eingang Slave1.Grundmodul.in3");
    EXPECT_EQ(calIn.LGeraet.text, "Slave1");
    EXPECT_EQ(calIn.Leingang.text, "in3");
    EXPECT_EQ(calIn.BOK.text, "Kalibriere in3");
    EXPECT_EQ(calIn.Minfo.lines,
              (std::vector<std::string>{
                  "", "Kalibrierung Eingang Slave1", "",
                  "An den Eingang in3 eine kalibrierte Spannung von 10,00V bzw. anlegen bzw. "
                  "einen kalibrierten Strom von 20,00mA einspeisen!",
                  "Erst danach den Button \"Kalibriere\" drücken"}));
    // One line for each of the page's 1024 words, as index and value; the two lines checked next
    // follow from the constructor's pattern.
    ASSERT_EQ(calIn.Mflash.lines.size(), 1024u);
    EXPECT_EQ(calIn.Mflash.lines[2], "2:  1002");
    EXPECT_EQ(calIn.Mflash.lines[3], "3:  3");
    EXPECT_TRUE(calIn.timer.running);
    EXPECT_TRUE(calIn.BOK.enabled);
}

TEST_F(CalibrationWindowsTest, ReadingsFollowTheDevice) {
    setRaw(1, 2950);
    setRaw(3, 1234);
    // The window is opened for in3, so its main fields show that input, while the numbered fields
    // show the others too, with index 0 for in1.
    calIn.FormShow(2064 + 12);  // in3
    calIn.TimerReadTimer();
    EXPECT_EQ(calIn.LADroh.text, "1234");
    EXPECT_EQ(calIn.LADrohN[0].text, "2950");
    // The device scales by the factors the page holds: 1000 and 1024.
    EXPECT_EQ(calIn.LADcalN[0].text, "360");
    // A factor of 8192 stands for 1.0: 1234 × 1024 / 8192 gives 154, and for in1 2950 × 1000 /
    // 8192 gives 360.
    EXPECT_EQ(calIn.LADcal.text, "154");
}

TEST_F(CalibrationWindowsTest, CalibratingWritesOnlyTheFactorAndReadsItBack) {
    // The nominal 10000 mV corresponds to a reading of 3000. With a raw value of 2950 the factor
    // becomes 3000 × 8192 / 2950 = 8330.8, stored as 8331.
    calIn.FormShow(2064);
    setRaw(1, 2950);
    // Calibration uses the reading of the last tick and requests none itself, so a tick has to run
    // after the raw value is set.
    calIn.TimerReadTimer();
    const std::vector<std::uint16_t> before = page();
    // Opening the window has switched the timer already; cleared so that just the switches of the
    // calibration are compared.
    timerSwitches.clear();
    // The event loop runs during the page transfers: a tick there must not
    // come between the page's requests.
    int ticksDuringTransfer = 0;
    window.onKeepAlive = [&] {
        ++ticksDuringTransfer;
        // Calls the tick handler directly, as a late timer event would. The request count below
        // fails if this tick reads an input while the page is on its way.
        calIn.TimerReadTimer();
    };
    const std::uint64_t requestsBefore = bus.requestCount();
    ASSERT_EQ(calIn.operate("BOK", ""), std::nullopt);
    window.onKeepAlive = nullptr;

    // The whole page is written, but the other 1023 words must carry their old values.
    EXPECT_EQ(changedWords(before), (std::vector<int>{0}));
    EXPECT_EQ(bus.device().flashWord(kPage), 8331);
    EXPECT_GT(ticksDuringTransfer, 0);
    // Erase 1 + write 32 + verify 32 + reading back 32: no input read among them.
    EXPECT_EQ(bus.requestCount() - requestsBefore, 97u);
    // Switched off once and on once: the timer rests for the whole sequence and not for each step.
    EXPECT_EQ(timerSwitches, (std::vector<bool>{false, true}));
    EXPECT_TRUE(paneHas(calIn.Minfo, "write cal data...done"));
    EXPECT_EQ(calIn.Mflash.lines[0], "0:  8331") << "read back after the write";

    // The device now reads the target with the new factor.
    calIn.TimerReadTimer();
    // 2950 × 8331 / 8192 = 3000.05, shown as 3000.
    EXPECT_EQ(calIn.LADcal.text, "3000");
}

// A wrong nominal or a factor far from 1.0 means a wrong signal or field,
// not an input that needs it: the old calibration stays.
TEST_F(CalibrationWindowsTest, OnlyAPlausibleFactorIsWritten) {
    // Written out in full, as is the factor message below, to pin the wording shown to the
    // operator; the other rows take their text from the message functions.
    const std::string nominal0 =
        "!!! Sollwert 0 mV nicht möglich: kalibriert wird mit 1000 bis 13000 mV (2000 bis 26000 "
        "µA) - nichts gespeichert, die bisherige Kalibrierung bleibt !!!";
    const std::string factor4095 =
        "!!! Der Faktor 4095 liegt außerhalb von 4096 bis 16384 (0,5 bis 2,0): der Roh-Messwert "
        "6001 passt nicht zum Sollwert 3000 - nichts gespeichert. Bitte Signal und Sollwert "
        "prüfen !!!";
    struct Case {
        std::uint16_t raw;
        const char* voltage;
        int factor;        // written; 0 when refused
        std::string line;  // the pane's last line when refused
    };
    // The limits are tried from both sides. A raw value of 6000 gives 3000 × 8192 / 6000 = 4096
    // and passes, 6001 gives 4095 and does not; 1500 gives 16384, 1499 gives 16395. Raw 100 counts
    // as no signal, 101 as one. The row with 101 and 300 mV shows that the nominal is judged
    // first: its factor would have been within the limits.
    for (const Case& c : {
             Case{3000, "0", 0, nominal0},
             Case{300, "999", 0, msgNominalRefused(999)},
             Case{300, "1000", 8192, ""},
             Case{3900, "13000", 8192, ""},
             Case{3900, "13001", 0, msgNominalRefused(13001)},
             Case{3000, "2147483647", 0, msgNominalRefused(2147483647)},
             Case{3000, "-2147483648", 0, msgNominalRefused(-2147483648LL)},
             Case{100, "10000", 0, kMsgNoSignal},
             Case{0, "10000", 0, kMsgNoSignal},
             Case{101, "300", 0, msgNominalRefused(300)},
             Case{101, "10000", 0, msgFactorRefused(243327, 101, 3000)},
             Case{6000, "10000", 4096, ""},
             Case{6001, "10000", 0, factor4095},
             Case{1500, "10000", 16384, ""},
             Case{1499, "10000", 0, msgFactorRefused(16395, 1499, 3000)},
         }) {
        SCOPED_TRACE(std::to_string(c.raw) + " " + c.voltage);
        // Reopening reads the page again, so a factor written by an earlier row is taken over as
        // the device's present state.
        calIn.FormShow(2064);
        setRaw(1, c.raw);
        calIn.TimerReadTimer();
        ASSERT_EQ(calIn.operate("ME_KalIn_U", c.voltage), std::nullopt);
        // Taken after the tick and the new nominal, so that just the button press lies between
        // these snapshots and the checks.
        const std::vector<std::uint16_t> before = page();
        const std::uint64_t requestsBefore = bus.requestCount();
        const int beepsBefore = beeps;
        ASSERT_EQ(calIn.operate("BOK", ""), std::nullopt);
        if (c.factor == 0) {
            // Refusing after the erase would already have lost the old calibration, so the
            // decision must fall before the first request.
            EXPECT_EQ(bus.requestCount(), requestsBefore) << "the page is not even erased";
            EXPECT_TRUE(changedWords(before).empty());
            // One beep for a refusal; an accepted factor makes no sound.
            EXPECT_EQ(beeps - beepsBefore, 1);
            EXPECT_EQ(calIn.Minfo.lines.back(), c.line);
        } else {
            EXPECT_EQ(bus.device().flashWord(kPage), c.factor);
            EXPECT_TRUE(paneHas(calIn.Minfo, "write cal data...done"));
            EXPECT_EQ(beeps, beepsBefore);
        }
        // Holds for both outcomes: after a refusal the operator must still see live readings to
        // correct the signal.
        EXPECT_TRUE(calIn.timer.running);
    }
}

TEST_F(CalibrationWindowsTest, AFailedVerifyIsNeverReportedAsDone) {
    // The fault sits on the page's first word, exactly the one that in1's calibration changes, so
    // the write goes through and the verification finds the difference.
    bus.setFaults({{sim::SimFault::Kind::stuckBits, 0, false, kPage}});
    calIn.FormShow(2064);
    setRaw(1, 2950);
    calIn.TimerReadTimer();
    ASSERT_EQ(calIn.operate("BOK", ""), std::nullopt);
    EXPECT_FALSE(paneHas(calIn.Minfo, "write cal data...done"));
    EXPECT_EQ(calIn.Minfo.lines.back(), kMsgPageNotWritten);
    // The window's copy keeps the new factor though the flash does not hold it, so pressing the
    // button again can write it without a new calculation.
    EXPECT_EQ(transfers.calValue(0), 8331) << "kept for the next try";
    EXPECT_TRUE(calIn.timer.running);
}

TEST_F(CalibrationWindowsTest, AnUnreadPageIsNeverWrittenOver) {
    bus.setFaults({{sim::SimFault::Kind::drop, 3, true, 0}});
    calIn.FormShow(2064);
    EXPECT_TRUE(paneHas(calIn.Minfo, kMsgPageNotRead));
    // Calibrating rewrites the whole page from the copy in memory. Without a page read before, the
    // values of the other channels would be overwritten with something unknown.
    EXPECT_FALSE(calIn.BOK.enabled);
    EXPECT_EQ(calIn.operate("BOK", ""), "control 'BOK' is disabled");
}

// The device measures and drives only its base module's channels: a window
// for an extension module's channel reads nothing, drives nothing, writes
// nothing.
TEST_F(CalibrationWindowsTest, AnExtensionModuleChannelIsNotCalibrated) {
    // A signal that would calibrate well is put on the base module's in3, so the refusal cannot
    // come from a missing signal, and a mix-up of the two channels called in3 would show.
    setRaw(3, 2950);
    const std::vector<std::uint16_t> before = page();
    const std::uint64_t requestsBefore = bus.requestCount();

    // 128 nodes lead to the next module. A module counts for ten channels in the device-wide name,
    // so in3 of extension 1 is in13, and below out4 of extension 2 is out24.
    calIn.FormShow(2064 + 2048 + 128 + 12);  // Slave1, extension 1, in3
    EXPECT_EQ(calIn.caption, "Kalibrierung Eingang Slave1.Erweiterung1.in3");
    EXPECT_EQ(calIn.Leingang.text, "in13");
    EXPECT_EQ(calIn.Minfo.lines.back(),
              "!!! Kalibrierung von \"in13\" (\"Slave 1\", Erweiterung 1) nicht möglich: über "
              "USB misst das Gerät nur die Eingänge des Grundmoduls - nur diese lassen sich "
              "kalibrieren !!!");
    EXPECT_FALSE(calIn.timer.running);
    EXPECT_FALSE(calIn.BOK.enabled);
    EXPECT_EQ(calIn.operate("BOK", ""), "control 'BOK' is disabled");
    // Called directly, past the stopped timer and the disabled buttons: the handlers themselves
    // must do nothing for such a channel.
    calIn.TimerReadTimer();
    calIn.BwriteClick();  // however it is reached

    calOut.FormShow(kOut1 + 2 * 128 + 30);  // Master, extension 2, out4
    EXPECT_EQ(calOut.caption, "Kalibrierung Ausgang Master.Erweiterung2.out4");
    EXPECT_EQ(calOut.Minfo.lines.back(),
              "!!! Kalibrierung von \"out24\" (\"Master\", Erweiterung 2) nicht möglich: über "
              "USB steuert das Gerät nur die Ausgänge des Grundmoduls an - nur diese lassen sich "
              "kalibrieren !!!");
    EXPECT_FALSE(calOut.timer.running);
    EXPECT_FALSE(calOut.Bcal.enabled);
    EXPECT_FALSE(calOut.Bpara.enabled);
    EXPECT_EQ(calOut.operate("Bpara", ""), "control 'Bpara' is disabled");
    calOut.TimerexchangeTimer();
    calOut.BcalClick();
    calOut.BparaClick();

    // Covers both windows from opening to the last handler, so even reading the page when a window
    // opens would be noticed.
    EXPECT_EQ(bus.requestCount(), requestsBefore) << "no page read, no reading, no output";
    EXPECT_TRUE(changedWords(before).empty());
    // Index 3 is out4 of the base module, the output that would be driven if the module number
    // were dropped.
    EXPECT_EQ(bus.device().outputs()[3], 0);
}

// Whether a calibration window may open for the node the editor shows: the
// device on USB must be the node's device, and the node a base module's.
TEST_F(CalibrationWindowsTest, AWindowOpensOnlyForTheBaseModuleOfTheDeviceOnUsb) {
    // Two device steps of 2048 after the Master's in1.
    constexpr int kSlave2In1 = 2064 + 2 * 2048;
    const std::string usbIsMaster =
        "!!! Kalibrierung von \"Slave 2\" nicht möglich: für USB ist \"Master\" gewählt - bitte "
        "zuerst im Baum das Gerät für USB wählen (Kontextmenü: \"(USB) Slave 2 als aktuelles Gerät "
        "setzen\") !!!";
    const std::string usbIsSlave2 =
        "!!! Kalibrierung von \"Master\" nicht möglich: für USB ist \"Slave 2\" gewählt - bitte "
        "zuerst im Baum das Gerät für USB wählen (Kontextmenü: \"(USB) Master als aktuelles Gerät "
        "setzen\") !!!";
    struct Case {
        const char* name;
        ChannelKind kind;
        int node;
        bool usbOpen;
        int ixUsb;
        std::optional<std::string> refusal;
    };
    const ChannelKind in = ChannelKind::input;
    const ChannelKind out = ChannelKind::output;
    // Without a device open, the base module node asks for USB while the extension node is refused
    // as not calibratable. So the kind of node is checked first, and the operator is not told to
    // connect a device that would not help.
    for (const Case& c : {
             Case{"Master in1", in, 2064, true, 0, std::nullopt},
             Case{"Master out1", out, kOut1, true, 0, std::nullopt},
             Case{"Slave2 in1 on USB", in, kSlave2In1, true, 2, std::nullopt},
             Case{"no device", in, 2064, false, 0, std::string(kMsgCalibrationNeedsUsb)},
             Case{"Slave2 in1, Master on USB", in, kSlave2In1, true, 0, usbIsMaster},
             Case{"Master out1, Slave2 on USB", out, kOut1, true, 2, usbIsSlave2},
             Case{"extension input", in, 2064 + 2048 + 128 + 12, true, 1,
                  msgNotBaseModule(in, {1, 1, 3})},
             Case{"extension output, no device", out, kOut1 + 2 * 128 + 30, false, 0,
                  msgNotBaseModule(out, {0, 2, 4})},
             Case{"a device node", in, 2048, true, 0,
                  "!!! Kalibrierung nicht möglich: im Editor ist kein Eingang gewählt !!!"},
             Case{"an input as output", out, 2064, true, 0,
                  "!!! Kalibrierung nicht möglich: im Editor ist kein Ausgang gewählt !!!"},
             Case{"a system node", out, 41, true, 0,
                  "!!! Kalibrierung nicht möglich: im Editor ist kein Ausgang gewählt !!!"},
         }) {
        // The question is answered from configuration, connection state and node alone, so no
        // window has to be opened for these rows.
        cfg.ix_usb = c.ixUsb;
        EXPECT_EQ(calibrationRefusal(cfg, c.usbOpen, c.kind, c.node), c.refusal) << c.name;
    }
}

TEST_F(CalibrationWindowsTest, EveryControlIsKnownByName) {
    // operate addresses controls by these names, so a name that goes missing breaks whoever uses
    // it. The list also contains fields that just show something; operating one of those is
    // refused with its own message.
    const std::vector<std::string> in = calIn.controlNames();
    for (const char* name : {"ME_KalIn_U", "ME_KalIn_I", "Lsoll", "LADroh", "LADcal", "BOK",
                             "Bcancel", "Minfo", "Mflash", "Bwrite", "LADroh4", "LADcal1"})
        EXPECT_NE(std::find(in.begin(), in.end(), name), in.end()) << name;
    EXPECT_EQ(calIn.operate("Lsoll", "1"), "'Lsoll' shows a value; it cannot be operated");
    calIn.FormShow(2064);
    ASSERT_EQ(calIn.operate("Bcancel", ""), std::nullopt);
    // The window asks to be closed and does not close itself; its timer is stopped at once, so no
    // reading follows in between.
    EXPECT_TRUE(calIn.closeRequested);
    EXPECT_FALSE(calIn.timer.running);
}

// ----------------------------------------------------------------- output --

void putRecord(sim::EmulatedBus& bus, int base, int flags, int inMin, int inMax, int outMin,
               int outMax) {
    // Turns a word offset inside the record into a flash address; base is the record's start
    // within the page.
    const auto at = [&](int w) { return kPage + static_cast<std::uint32_t>(base + w); };
    // Sets the flags and the four range bounds. The record's other words, such as the custom scale
    // and offset, keep what the page held before. Negative bounds would be stored as their 16-bit
    // two's complement.
    bus.device().setFlashWord(at(kRecFlags), static_cast<std::uint16_t>(flags));
    bus.device().setFlashWord(at(kRecInMin), static_cast<std::uint16_t>(inMin));
    bus.device().setFlashWord(at(kRecInMax), static_cast<std::uint16_t>(inMax));
    bus.device().setFlashWord(at(kRecOutMin), static_cast<std::uint16_t>(outMin));
    bus.device().setFlashWord(at(kRecOutMax), static_cast<std::uint16_t>(outMax));
}

TEST_F(CalibrationWindowsTest, OutputWindowShowsWhatTheDeviceHoldsForThatOutput) {
    // For a current output full scale is 20000 µA, with 3000 on the input side and 12000 on the
    // output side. The stored 2400 is therefore shown as 4000 µA.
    putRecord(bus, 256, kFlagCurrent | kFlagInvert, 0, 3000, 2400, 12000);
    // For a voltage output the same full scale stands for 10000 mV, so 1500 and 6000 are both
    // shown as 5000 mV.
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
    // Shown again without closing in between: fields, flags and units have to be replaced
    // completely by those of the new output.
    calOut.FormShow(kOut2);
    EXPECT_TRUE(calOut.RBU.checked);
    EXPECT_TRUE(calOut.CBschwellwert.checked);
    EXPECT_EQ(calOut.units[5].text, "mV");
    EXPECT_EQ(calOut.Ecal_outmax.text, "5000");
    EXPECT_EQ(calOut.Ecal_out_mymax.text, "5000");
    // Scale and offset are calculated when a field is edited, not by this button, so an untouched
    // record goes back as it was read.
    ASSERT_EQ(calOut.operate("Bpara", ""), std::nullopt);
    EXPECT_TRUE(changedWords(before).empty()) << "nothing edited, nothing changed";
    EXPECT_EQ(calOut.Minfo.lines.back(), "write output signal parameters... done");
}

TEST_F(CalibrationWindowsTest, AnErasedRecordStartsFromThePlainVoltageOutput) {
    // 0xFFFF is what erased flash reads. Taken literally it would switch on every flag and give
    // bounds of -1.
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
    // The defaults shown in the fields reach the device on the first save: no flags, 12000 for
    // 10000 mV, and a custom scale of 8192, which is 1.0.
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecFlags), 0);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecOutMax), 12000);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecCustomScale), 8192);
}

TEST_F(CalibrationWindowsTest, ParametersFromTheFieldsGoIntoTheRecord) {
    putRecord(bus, 256, 0, 0, 3000, 0, 12000);
    calOut.FormShow(kOut1);
    const std::vector<std::uint16_t> before = page();
    // 2000 mV are stored as 2400 output units. Four of those make one raw unit, hence the offset
    // 600 and the end range 3000 - 600 = 2400; the scale is 2400 × 8192 / 3000 = 6554.
    ASSERT_EQ(calOut.operate("Ecal_out_mymin", "2000"), std::nullopt);
    // Read before the button is pressed: the edit alone already runs the calculation and prints
    // these four lines.
    const std::vector<std::string> tail(calOut.Minfo.lines.end() - 4, calOut.Minfo.lines.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"Rohmax: 3000 Rohmin: 0", "offset: 600",
                                        "Rohbereich: 3000 Endbereich: 2400", "ergibt: 6554"}));
    ASSERT_EQ(calOut.operate("CBinvert", "1"), std::nullopt);
    ASSERT_EQ(calOut.operate("Bpara", ""), std::nullopt);
    // Flags, lower output bound, custom scale and custom offset; the upper bounds and the
    // neighbouring records stay as they were.
    EXPECT_EQ(changedWords(before), (std::vector<int>{257, 264, 266, 268}));
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecOutMin), 2400);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecCustomScale), 6554);
    // The offset is stored divided by the scale: 600 × 8192 / 6554 = 750.
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecCustomOffset), 750);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecFlags), kFlagInvert);
}

TEST_F(CalibrationWindowsTest, SwitchingTheUnitKeepsTheNumbers) {
    putRecord(bus, 256, 0, 0, 3000, 0, 12000);
    calOut.FormShow(kOut1);
    // The number in the field stays and its meaning changes. 10000 µA are half of the 20000 µA
    // full scale, so the stored bound drops from 3000 to 1500.
    ASSERT_EQ(calOut.operate("RBI", "1"), std::nullopt);
    EXPECT_EQ(calOut.Ecal_outmax.text, "10000");
    EXPECT_EQ(transfers.calValue(256 + kRecInMax), 1500);
    // Checked in the window's copy of the page; switching the unit writes nothing by itself in
    // this test.
    EXPECT_EQ(transfers.calValue(256 + kRecFlags), kFlagCurrent);
    EXPECT_EQ(calOut.units[1].text, "µA");
    // target() does not depend on the unit: 10000 stands for full scale, so 10000 µA give 5000.
    EXPECT_EQ(calOut.target(), 5000) << "the target field's 10000 is now µA";
}

TEST_F(CalibrationWindowsTest, CalibratingTheOutputStoresTheScale) {
    putRecord(bus, 256, 0, 0, 3000, 0, 12000);
    calOut.FormShow(kOut1);
    calOut.TimerexchangeTimer();
    // The 10000 mV target is sent as 12000. Output kind 0 goes with the mode used for calibrating,
    // in which the stored scale is still to be found.
    EXPECT_EQ(bus.device().outputs()[0], 12000);
    EXPECT_EQ(bus.device().outputKinds()[0], 0);
    // The operator enters what the meter shows. The scale corrects by target over measured value:
    // 10000 / 9950 × 8192 = 8233.
    ASSERT_EQ(calOut.operate("Emesswert", "9950"), std::nullopt);
    timerSwitches.clear();
    ASSERT_EQ(calOut.operate("Bcal", ""), std::nullopt);
    EXPECT_EQ(bus.device().flashWord(kPage + 256), 8233);
    EXPECT_EQ(calOut.Minfo.lines.back(), "write calibration data... done");
    EXPECT_EQ(timerSwitches, (std::vector<bool>{false, true}));

    // In "cal" mode the output follows the calibrated value; no calibration.
    ASSERT_EQ(calOut.operate("RBtyp2", "1"), std::nullopt);
    // With the correction already applied, the measured value would no longer tell the uncorrected
    // error, so the button is locked in this mode.
    EXPECT_EQ(calOut.operate("Bcal", ""), "control 'Bcal' is disabled");
    calOut.TimerexchangeTimer();
    EXPECT_EQ(bus.device().outputKinds()[0], 1);
}

TEST_F(CalibrationWindowsTest, AScaleBeyondAWordIsNotWritten) {
    putRecord(bus, 256, 0, 0, 3000, 0, 12000);
    calOut.FormShow(kOut1);
    const std::vector<std::uint16_t> before = page();
    // The result, 81920000, is far more than the 65535 a word can hold; cutting it to 16 bits
    // would store an unrelated scale.
    ASSERT_EQ(calOut.operate("Emesswert", "1"), std::nullopt);  // 10000 / 1 × 8192
    ASSERT_EQ(calOut.operate("Bcal", ""), std::nullopt);
    EXPECT_TRUE(changedWords(before).empty());
    // A refusal beeps once and leaves the window working, as the running timer below confirms.
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(calOut.timer.running);
}

// The device reads range bounds as signed words: a bound beyond them would
// come back with the other sign and spoil scale and offset. The field keeps
// its old value and the pane names the limits in the field's unit.
TEST_F(CalibrationWindowsTest, RangeBoundsStayWithinWhatTheDeviceReadsBack) {
    struct Case {
        bool current;
        const char* field;
        const char* text;
        int word;          // record word of the field
        int stored;        // its value afterwards
        const char* line;  // the pane's last line when refused
    };
    // A mV counts 1.2 output units and a µA 0.6. So 27306 mV round to 32767, the largest signed
    // word, and 27307 mV to 32768, one too many. Input bounds count 0.3 for a mV: -109228 still
    // rounds to -32768, -109229 does not. There the upper limit is 65535 mV, which is stored as
    // 19660.
    for (const Case& c : {
             Case{false, "Ecal_out_mymax", "27306", kRecOutMax, 32767, nullptr},
             Case{false, "Ecal_out_mymax", "27307", kRecOutMax, 12000,
                  "!!! Ausgangsbereich max 27307 mV passt nicht in die Kalibrierdaten: erlaubt "
                  "sind -27307 bis höchstens 27306 mV - es bleibt 10000 mV !!!"},
             Case{false, "Ecal_out_mymax", "30000", kRecOutMax, 12000,
                  "!!! Ausgangsbereich max 30000 mV passt nicht in die Kalibrierdaten: erlaubt "
                  "sind -27307 bis höchstens 27306 mV - es bleibt 10000 mV !!!"},
             Case{false, "Ecal_out_mymin", "-27307", kRecOutMin, -32768, nullptr},
             Case{false, "Ecal_out_mymin", "-2147483648", kRecOutMin, 0,
                  "!!! Ausgangsbereich min -2147483648 mV passt nicht in die Kalibrierdaten: "
                  "erlaubt sind -27307 bis höchstens 27306 mV - es bleibt 0 mV !!!"},
             Case{true, "Ecal_out_mymax", "54612", kRecOutMax, 32767, nullptr},
             Case{true, "Ecal_out_mymax", "54613", kRecOutMax, 12000,
                  "!!! Ausgangsbereich max 54613 µA passt nicht in die Kalibrierdaten: erlaubt "
                  "sind -54614 bis höchstens 54612 µA - es bleibt 20000 µA !!!"},
             Case{false, "Ecal_outmax", "65535", kRecInMax, 19660, nullptr},
             Case{false, "Ecal_outmin", "-109229", kRecInMin, 0,
                  "!!! Eingangsbereich min -109229 mV passt nicht in die Kalibrierdaten: erlaubt "
                  "sind -109228 bis höchstens 65535 mV - es bleibt 0 mV !!!"},
         }) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        // Rewritten for each row, so an accepted bound from the row before does not become the old
        // value that a refusal must keep.
        putRecord(bus, 256, c.current ? kFlagCurrent : 0, 0, 3000, 0, 12000);
        calOut.FormShow(kOut1);
        const int beepsBefore = beeps;
        ASSERT_EQ(calOut.operate(c.field, c.text), std::nullopt);
        // Looks at the copy in memory because nothing is written here; a refused bound must leave
        // it at the record's old value.
        EXPECT_EQ(transfers.calValue(static_cast<std::size_t>(256 + c.word)), c.stored);
        if (c.line) {
            EXPECT_EQ(calOut.Minfo.lines.back(), c.line);
            EXPECT_EQ(beeps - beepsBefore, 1);
        } else {
            EXPECT_EQ(beeps, beepsBefore);
            // Searching backwards from position 0 tests whether the line starts with that text,
            // the last one the calculation prints. A refused field must not get that far.
            EXPECT_EQ(calOut.Minfo.lines.back().rfind("ergibt: ", 0), 0u) << "calcoutparam ran";
        }
    }
}

TEST_F(CalibrationWindowsTest, ARangeTheDeviceWouldReadWrongIsNeverWritten) {
    putRecord(bus, 256, 0, 0, 3000, 0, 12000);
    calOut.FormShow(kOut1);
    const std::vector<std::uint16_t> before = page();
    // 36000 and 48000 output units would read back as -29536 and -17536.
    ASSERT_EQ(calOut.operate("Ecal_out_mymax", "40000"), std::nullopt);
    ASSERT_EQ(calOut.operate("Ecal_out_mymin", "30000"), std::nullopt);
    EXPECT_EQ(calOut.Ecal_out_mymax.text, "10000");
    EXPECT_EQ(calOut.Ecal_out_mymin.text, "0");
    // Saving after the two refusals is allowed and must write back the old range, with no trace of
    // the rejected numbers.
    ASSERT_EQ(calOut.operate("Bpara", ""), std::nullopt);
    EXPECT_EQ(calOut.Minfo.lines.back(), "write output signal parameters... done");
    EXPECT_TRUE(changedWords(before).empty());

    // Within the words the same range is stored as meant.
    ASSERT_EQ(calOut.operate("Ecal_out_mymax", "27000"), std::nullopt);
    // Both bounds are now close to the limit but inside it: 20000 × 1.2 = 24000 and 27000 × 1.2 =
    // 32400.
    ASSERT_EQ(calOut.operate("Ecal_out_mymin", "20000"), std::nullopt);
    ASSERT_EQ(calOut.operate("Bpara", ""), std::nullopt);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecOutMin), 24000);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecOutMax), 32400);
    // End 2100 over the span 3000; the offset 6000 scaled back by it.
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecCustomScale), 5734);
    EXPECT_EQ(bus.device().flashWord(kPage + 256 + kRecCustomOffset), 8572);
}

// The output takes 16 bits: a target whose code lies beyond them is refused,
// and the output goes on with the old target instead of a cut code.
TEST_F(CalibrationWindowsTest, ATargetBeyondTheOutputIsRefused) {
    struct Case {
        bool current;
        const char* text;
        std::uint16_t sent;  // the output afterwards
        const char* line;    // the pane's last line when refused
    };
    // Outputs are unsigned, unlike the range bounds, so here 65535 is the limit: 54612 mV give
    // 65534, 54613 mV would give 65536. For current, 65535 µA become the target 32768 and then
    // 39322 units, rounded at both steps. Negative targets are refused in both units.
    for (const Case& c : {
             Case{false, "54612", 65534, nullptr},
             Case{false, "54613", 12000,
                  "!!! Sollwert 54613 mV lässt sich nicht ausgeben: erlaubt sind 0 bis höchstens "
                  "54612 mV - es bleibt 10000 mV !!!"},
             Case{false, "60000", 12000,
                  "!!! Sollwert 60000 mV lässt sich nicht ausgeben: erlaubt sind 0 bis höchstens "
                  "54612 mV - es bleibt 10000 mV !!!"},
             Case{false, "-100", 12000,
                  "!!! Sollwert -100 mV lässt sich nicht ausgeben: erlaubt sind 0 bis höchstens "
                  "54612 mV - es bleibt 10000 mV !!!"},
             Case{true, "65535", 39322, nullptr},
             Case{true, "-2147483648", 12000,
                  "!!! Sollwert -2147483648 µA lässt sich nicht ausgeben: erlaubt sind 0 bis "
                  "höchstens 65535 µA - es bleibt 20000 µA !!!"},
         }) {
        SCOPED_TRACE(c.text);
        putRecord(bus, 256, c.current ? kFlagCurrent : 0, 0, 3000, 0, 12000);
        calOut.FormShow(kOut1);
        // Sets a known target first. Both numbers mean full scale, so after a refusal the output
        // is 12000 and target() is 10000 whichever unit the row uses.
        ASSERT_EQ(calOut.operate("Esollwert", c.current ? "20000" : "10000"), std::nullopt);
        ASSERT_EQ(calOut.operate("Esollwert", c.text), std::nullopt);
        // Entering a target sends nothing; the output follows with the next tick.
        calOut.TimerexchangeTimer();
        EXPECT_EQ(bus.device().outputs()[0], c.sent);
        if (c.line) {
            EXPECT_EQ(calOut.Minfo.lines.back(), c.line);
            EXPECT_EQ(calOut.target(), 10000);
        }
    }

    // Switching to volts reads the field's number anew: 60000 µA were fine,
    // 60000 mV are not.
    putRecord(bus, 256, kFlagCurrent, 0, 3000, 0, 12000);
    calOut.FormShow(kOut1);
    // Accepted as a current: 60000 µA are three times full scale and give the target 30000, which
    // is within the output's range.
    ASSERT_EQ(calOut.operate("Esollwert", "60000"), std::nullopt);
    ASSERT_EQ(calOut.operate("RBU", "1"), std::nullopt);
    // Read as mV the same 60000 would need 72000 output units. The old target stays in force, and
    // the field is rewritten to 30000 to match it.
    EXPECT_EQ(calOut.target(), 30000);
    EXPECT_EQ(calOut.Esollwert.text, "30000");
    EXPECT_TRUE(paneHas(calOut.Minfo,
                        "!!! Sollwert 60000 mV lässt sich nicht ausgeben: erlaubt sind 0 bis "
                        "höchstens 54612 mV - es bleibt 30000 mV !!!"));
    calOut.TimerexchangeTimer();
    // 30000 × 1.2 = 36000, so the output carries on with the target that was kept.
    EXPECT_EQ(bus.device().outputs()[0], 36000);
}

TEST_F(CalibrationWindowsTest, TheDeviceGoneStopsTheTimer) {
    calOut.FormShow(kOut1);
    // Set after the window has opened and counted from the requests made so far, so that opening
    // succeeds and the failure falls into the tick.
    bus.setFaults({{sim::SimFault::Kind::unplug, bus.requestCount() + 1, false, 0}});
    calOut.TimerexchangeTimer();
    // A running timer would try the lost device again at every tick. After a failed verification
    // it goes on, because the device still answers there.
    EXPECT_FALSE(calOut.timer.running);
    EXPECT_TRUE(paneHas(calOut.Minfo, kMsgDeviceLost));
}

}  // namespace
}  // namespace zr80::calibration
