// The transfer sequences end to end against the emulated ZR80: the requests
// on the wire, what reaches the device's flash and the configuration, what
// the log and the transfer window show, and how every sequence ends when
// the device misbehaves.
#include "device/transfers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "firmware/hhx_file.h"
#include "session/write_guard.h"
#include "sim/emulated_bus.h"
#include "support/emulated_device.h"

namespace zr80::device {
namespace {

using namespace protocol;
using namespace std::chrono_literals;

// A request as the device received it, made plain again.
struct Sent {
    // The part is taken from the same position in any request, but the tests compare it for row
    // writes only.
    std::uint8_t command;
    std::uint32_t address;
    int part;
};

class TransfersTest : public testing_support::EmulatedDeviceTest {
  protected:
    TransfersTest() {
        clock.set({3, 4, 2024}, {10, 0, 0});
        connection.hid().setTrace([this](char dir, const std::uint8_t* r, std::size_t n) {
            if (dir != '>' || n != kReportSize) return;
            Report report{};
            std::copy(r, r + n, report.begin());
            Message m = fromReport(report);
            scramble(m);
            sent.push_back({m[kPosCommand],
                            std::uint32_t{m[kPosAddress]} << 16 |
                                std::uint32_t{m[kPosAddress + 1]} << 8 | m[kPosAddress + 2],
                            m[kPosRowPart]});
        });
        connect();
        sent.clear();
    }

    // The addresses of one command in the order sent, repeats included, so a test can check order
    // and number at once.
    std::vector<std::uint32_t> addresses(std::uint8_t command) const {
        std::vector<std::uint32_t> out;
        for (const Sent& s : sent)
            if (s.command == command) out.push_back(s.address);
        return out;
    }
    std::size_t count(std::uint8_t command) const { return addresses(command).size(); }
    // The sequence has ended as a user can tell.
    void expectIdle() {
        // A sequence that makes the device restart needs settle() before this check, so that the
        // device's return has been taken in. The read and write state is compared with the
        // connection's panel, not with a fixed value, so the check asks for agreement between the
        // two.
        EXPECT_EQ(connection.link().transferState(), kStateIdle);
        EXPECT_FALSE(window.open) << "the transfer window is closed";
        EXPECT_EQ(window.readWrite, connection.panels().readEnabled);
        EXPECT_FALSE(transfers.running());
    }

    std::vector<Sent> sent;
};

// The phases the figures went through, each once in order, after checking
// that their percent never went back.
std::vector<TransferPhase> phasesOf(const std::vector<TransferFigures>& figures) {
    // Only neighbouring equal phases are merged. A phase that came back later would appear a
    // second time and break the comparison with the expected list.
    std::vector<TransferPhase> phases;
    int percent = 0;
    for (const TransferFigures& f : figures) {
        if (phases.empty() || phases.back() != f.phase) phases.push_back(f.phase);
        // Figures without a percent, such as those of the wait for the boot loader, take no part
        // in the comparison and leave the last percent as it was.
        if (!f.percent) continue;
        EXPECT_GE(*f.percent, percent) << "the percent went back";
        percent = *f.percent;
    }
    return phases;
}

// Empty when no figure was shown or when the last one carries no percent, so a comparison with 100
// succeeds only for a real figure.
std::optional<int> lastPercent(const std::vector<TransferFigures>& figures) {
    return figures.empty() ? std::nullopt : figures.back().percent;
}

// ------------------------------------------------------------ configuration --

TEST_F(TransfersTest, WriteErasesWritesVerifiesAndRestartsTheApplication) {
    // Device 1 is chosen so that its data have to be copied from its own part of the configuration
    // image; with device 0 a wrong base would be harder to notice.
    cfg.ix_usb = 1;
    // The marker lies at an even offset, so its 16 bits survive in the flash. It must turn up at
    // index 2000 of the transfer block and at 0x12800 + 2000 = 0x12FD0 in the device.
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + 2000)] = 0x1234;
    ASSERT_EQ(transfers.writeConfiguration(), TransferResult::success);

    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].first,
              "Sollen die Daten von \"Slave1\" auf das Gerät übertragen werden?");
    EXPECT_EQ(dialogs.asked[0].second, "bitte bestätigen");
    EXPECT_EQ(addresses(kCmdClearPage), (std::vector<std::uint32_t>{0x12800, 0x12C00}));
    const auto writes = addresses(kCmdWriteRow);
    ASSERT_EQ(writes.size(), 64u);
    const auto reads = addresses(kCmdReadFlashBlock);
    ASSERT_EQ(reads.size(), 65u);
    int part = 0;
    for (const Sent& s : sent)
        if (s.command == kCmdWriteRow) {
            EXPECT_EQ(s.part, part++ % 4);
        }
    // 64 parts of 32 units cover the 2048 units from 0x12800 to 0x12FFF. The 65th read starts at
    // 0x13000, one block beyond them.
    for (std::uint32_t k = 0; k < 64; ++k)
        EXPECT_EQ(writes[k], 0x12800 + 32 * k);
    for (std::uint32_t k = 0; k < 65; ++k)
        EXPECT_EQ(reads[k], 0x12800 + 32 * k);
    // Erase, write and verify in this order, then the switch back.
    ASSERT_GE(sent.size(), 2u + 64 + 65 + 1);
    // Indexes 0 and 1 are the erases, 2 to 65 the writes and 66 to 130 the reads, which puts the
    // switch at 131. The assertion before it keeps this index inside the vector.
    EXPECT_EQ(sent[2 + 64 + 65].command, kCmdSwitchApp);

    // The device holds the transfer block, with the device part of Slave1.
    EXPECT_EQ(cfg.cfgImage[2000], 0x1234);
    for (std::uint32_t j = 0; j < 2048; ++j) {
        // The image holds wider numbers than the flash can keep: 16 bits at an even address and 8
        // at an odd one. The same mask is applied here before comparing.
        const std::uint16_t want =
            static_cast<std::uint16_t>(cfg.cfgImage[j] & (j % 2 ? 0xFF : 0xFFFF));
        ASSERT_EQ(deviceWord(0x12800 + j), want) << j;
    }
    EXPECT_TRUE(log.has("Gerät wurde mit den Daten für \"Slave1\" beschrieben", true));
    EXPECT_EQ(window.allText, (std::vector<std::string>{"clear Flash...", " ", "write Flash...",
                                                        " ", "verify Flash...", " "}));
    // The three starts are the request counts of erase, write and verify. The keep-alives below
    // are checked with a lower bound, at least one for each of these 131 requests.
    EXPECT_EQ(window.progressStarts, (std::vector<int>{2, 64, 65}));
    EXPECT_GE(window.keepAlives, 2 + 64 + 65);
    // The write returns before the device has come back from its restart. settle() lets that
    // happen, so the connection can then be found open and in the application.
    settle();
    expectIdle();
    EXPECT_TRUE(connection.usbOpen());
    EXPECT_EQ(connection.usbBootFlag(), kRunModeApplication);
}

// Where the whole sequence stands, counted from its own steps: once per
// request and once more after the last answer.
TEST_F(TransfersTest, TheFiguresFollowEachSequenceToItsEnd) {
    using P = TransferPhase;
    ASSERT_EQ(transfers.writeConfiguration(), TransferResult::success);
    settle();
    // The switch back is no phase of its own in a configuration write, unlike in a firmware
    // update, where switchBack ends the list.
    EXPECT_EQ(phasesOf(window.figures), (std::vector<P>{P::erase, P::write, P::verify}));
    // 2 + 64 + 65 = 131 requests and one figure after the last answer give 132.
    EXPECT_EQ(window.figures.size(), 2u + 64 + 65 + 1);
    EXPECT_EQ(window.figures.front().percent, 0);
    EXPECT_EQ(lastPercent(window.figures), 100);

    // The window keeps collecting figures across sequences, so they are cleared before each one
    // that is counted.
    window.figures.clear();
    ASSERT_EQ(transfers.readConfiguration(), TransferResult::success);
    EXPECT_EQ(phasesOf(window.figures), (std::vector<P>{P::read}));
    EXPECT_EQ(window.figures.size(), 65u + 1);
    EXPECT_EQ(lastPercent(window.figures), 100);

    window.figures.clear();
    ASSERT_EQ(transfers.readFlash(0x12400, 1024), TransferResult::success);
    EXPECT_TRUE(window.figures.empty()) << "the calibration read shows no window";
}

TEST_F(TransfersTest, AWriteThatStopsNeverShowsItsEnd) {
    // Requests 4 to 67 are the row writes, so number 40 falls among them. The erase is complete by
    // then and the verification is never reached, which fixes the two phases expected below.
    bus.setFaults({sim::SimFault{sim::SimFault::Kind::drop, 40, false, 0}});
    ASSERT_EQ(transfers.writeConfiguration(), TransferResult::stopped);
    settle();
    EXPECT_EQ(phasesOf(window.figures),
              (std::vector<TransferPhase>{TransferPhase::erase, TransferPhase::write}));
    EXPECT_LT(lastPercent(window.figures), 100);
    // The number is taken after settle(), so that only what the enumeration below would add can
    // change it.
    const std::size_t shown = window.figures.size();
    // What the device says afterwards is no part of the stopped write.
    connection.USBenumerate();
    EXPECT_EQ(window.figures.size(), shown);
}

TEST_F(TransfersTest, ReadTakesTheDeviceConfigurationAfterTheWholeRead) {
    // The device is first given a known configuration by a write, as its flash starts erased and a
    // read of it would be turned away.
    cfg.ix_usb = 1;
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + 1500)] = 77;
    ASSERT_EQ(transfers.writeConfiguration(), TransferResult::success);
    settle();
    // The write has copied the part of device 1 into the first 2048 words, so this copy is what
    // was sent to the device.
    const std::vector<std::int32_t> written(cfg.cfgImage.begin(), cfg.cfgImage.begin() + 2048);
    // Change what the read must bring back, in both blocks.
    cfg.cfgImage[1500] = 5;
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + 1500)] = 5;
    sent.clear();
    log.lines.clear();

    ASSERT_EQ(transfers.readConfiguration(), TransferResult::success);
    EXPECT_EQ(dialogs.asked.back().first,
              "Soll das Gerät ausgelesen und die Daten für den \"Slave1\" übernommen werden?");
    const auto reads = addresses(kCmdReadFlashBlock);
    ASSERT_EQ(reads.size(), 65u);
    // A read ends without a switch request, so the device does not restart and no settle() is
    // needed before the idle check.
    EXPECT_EQ(sent.size(), 65u);
    for (std::uint32_t k = 0; k < 65; ++k)
        EXPECT_EQ(reads[k], 0x12800 + 32 * k);
    // The words read land in two places, the transfer block and the part of the chosen device. Odd
    // ones come back with 8 bits, as the flash kept no more.
    for (std::size_t i = 0; i < 2048; ++i) {
        const std::int32_t want = written[i] & (i % 2 ? 0xFF : 0xFFFF);
        ASSERT_EQ(cfg.cfgImage[i], want) << i;
        ASSERT_EQ(cfg.cfgImage[static_cast<std::size_t>(deviceBase(1)) + i], want) << i;
    }
    EXPECT_EQ(cfg.cfgImage[1500], 77);
    EXPECT_TRUE(log.has(
        "die Daten wurden ausgelesen und als Konfiguration für Gerät \"Slave1\" übernommen", true));
    EXPECT_EQ(window.progressStarts.back(), 65);
    expectIdle();
}

TEST_F(TransfersTest, ReadingWhatTheDeviceHoldsTakesNothingAndAsksNothing) {
    cfg.ix_usb = 1;
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + 1500)] = 77;
    ASSERT_EQ(transfers.writeConfiguration(), TransferResult::success);
    settle();
    const std::vector<std::int32_t> written(cfg.cfgImage.begin(), cfg.cfgImage.begin() + 2048);
    // The image now differs from the device, which still holds 77. If the read took anything over,
    // the comparison with the copy made next would show it.
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + 1500)] = 5;
    const std::vector<std::int32_t> before = cfg.cfgImage;
    // The question of the earlier write is already in the list, so the number is compared with
    // this count and not with zero.
    const std::size_t questions = dialogs.asked.size();
    sent.clear();

    ASSERT_EQ(transfers.readDeviceConfiguration(), TransferResult::success);
    EXPECT_EQ(dialogs.asked.size(), questions);
    EXPECT_EQ(count(kCmdReadFlashBlock), 65u);
    EXPECT_EQ(cfg.cfgImage, before);
    ASSERT_EQ(transfers.deviceWords().size(), 2048u);
    // The words come back in the order of the flash, index 0 for 0x12800, masked as the device
    // keeps them and apart from the configuration.
    for (std::size_t i = 0; i < 2048; ++i)
        ASSERT_EQ(transfers.deviceWords()[i], written[i] & (i % 2 ? 0xFF : 0xFFFF)) << i;
    expectIdle();

    // The next "read" takes what it reads again.
    ASSERT_EQ(transfers.readConfiguration(), TransferResult::success);
    // Reading without taking holds for that one call. The read after it overwrites the 5 with the
    // device's 77.
    EXPECT_EQ(cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + 1500)], 77);
}

TEST_F(TransfersTest, AnErasedDeviceLeavesTheConfigurationAsItWas) {
    const std::vector<std::int32_t> before = cfg.cfgImage;
    // That there is no configuration shows only once the data are in, so 65 blocks are read and
    // the result is stopped, not refused. Nothing has been copied into the image by then.
    EXPECT_EQ(transfers.readConfiguration(), TransferResult::stopped);
    EXPECT_EQ(count(kCmdReadFlashBlock), 65u);
    EXPECT_EQ(cfg.cfgImage, before);
    EXPECT_TRUE(log.has(kMsgNoConfiguration, true));
    EXPECT_FALSE(log.has("als Konfiguration für Gerät"));
    expectIdle();
}

// Cells wider than the device keeps never reach it (see the fault matrix);
// the version cells are whole by design and travel as their low 16 bits.
TEST_F(TransfersTest, AVersionCellTravelsAsItsLow16Bits) {
    cfg.cfgImage[26] = 0x10005;
    ASSERT_EQ(transfers.writeConfiguration(), TransferResult::success);
    EXPECT_EQ(deviceWord(kConfigurationArea + 26), 0x0005);
    EXPECT_EQ(cfg.cfgImage[26], 0x10005) << "the tool keeps the whole version";
}

TEST_F(TransfersTest, NoOrAMissingDeviceSendsNothing) {
    struct Case {
        bool write;
        bool yes;
        // Index of the chosen device. 5 is not part of this system, while 0 lets the transfer get
        // as far as its question.
        int ixUsb;
        const char* line;
        // The second argument of log.has: whether the line carries the time. The cancelled cases
        // expect it without, the refused ones with it.
        bool withTime;
        TransferResult result;
    };
    // A declined question ends as cancelled and a device missing from the system as refused. Both
    // transfers are tried, since each has its own line for either ending.
    const Case cases[] = {
        {false, false, 0, "Abbruch \"Geraet auslesen\"", false, TransferResult::cancelled},
        {true, false, 0, "Abbruch \"Geraet beschreiben\"", false, TransferResult::cancelled},
        // ix_usb left on a device that was removed from the system.
        {false, true, 5,
         "gibt es in diesem System nicht mehr - bitte zuerst im Baum das Gerät für USB wählen",
         true, TransferResult::refused},
        {true, true, 5, "\"Slave5\" gibt es in diesem System nicht mehr", true,
         TransferResult::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        dialogs.answer = c.yes;
        dialogs.asked.clear();
        cfg.ix_usb = c.ixUsb;
        const std::vector<std::int32_t> before = cfg.cfgImage;
        EXPECT_EQ(c.write ? transfers.writeConfiguration() : transfers.readConfiguration(),
                  c.result);
        EXPECT_TRUE(log.has(c.line, c.withTime));
        // The record is not cleared between the cases, so a request sent in one of them would also
        // fail those after it.
        EXPECT_TRUE(sent.empty());
        if (c.result == TransferResult::refused) {
            // The missing device is noticed before the operator is asked, so no question is put
            // that could not be acted on.
            EXPECT_TRUE(dialogs.asked.empty());
            EXPECT_EQ(cfg.cfgImage, before);
        }
        EXPECT_FALSE(window.open);
    }
}

// ------------------------------------------------------------- calibration --

TEST_F(TransfersTest, CalibrationPageWrittenAndReadBack) {
    // Even places get values such as 40010 for i = 10, above 32767, which would come back negative
    // if they were read as signed 16-bit numbers. Odd places stay within the 8 bits the flash
    // keeps there.
    for (int i = 0; i < kCalValueCount; ++i)
        transfers.setCalValue(static_cast<std::size_t>(i), i % 2 ? i & 0xFF : 40000 + i);
    ASSERT_EQ(transfers.writeCalibrationPage(0x12400), TransferResult::success);
    EXPECT_EQ(addresses(kCmdClearPage), (std::vector<std::uint32_t>{0x12400}));
    EXPECT_EQ(count(kCmdWriteRow), 32u);
    // 1024 units make exactly 32 blocks; the verification reads no extra block, as the one of the
    // configuration does.
    EXPECT_EQ(count(kCmdReadFlashBlock), 32u);
    EXPECT_EQ(count(kCmdSwitchApp), 0u);
    EXPECT_TRUE(window.allText.empty());
    // Only erase and write start a progress bar here: one page and 32 row parts. The 32 reads of
    // the verification start none.
    EXPECT_EQ(window.progressStarts, (std::vector<int>{1, 32}));
    EXPECT_TRUE(log.has("Kalibrierdaten wurden gespeichert", true));
    for (std::uint32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(deviceWord(0x12400 + i), transfers.calValue(i)) << i;
    expectIdle();

    // The values are wiped so that the comparison after the read can only succeed with what came
    // from the device.
    for (std::size_t i = 0; i < transfers.calValues().size(); ++i)
        transfers.setCalValue(i, 0);
    sent.clear();
    window.progressStarts.clear();
    ASSERT_EQ(transfers.readFlash(0x12400, 1024), TransferResult::success);
    EXPECT_EQ(count(kCmdReadFlashBlock), 32u);
    EXPECT_EQ(sent.size(), 32u);
    EXPECT_TRUE(window.progressStarts.empty()) << "the calibration read shows no window";
    EXPECT_TRUE(log.has("Kalibrierdaten gelesen", true));
    for (int i = 0; i < kCalValueCount; ++i)
        ASSERT_EQ(transfers.calValue(static_cast<std::size_t>(i)), i % 2 ? i & 0xFF : 40000 + i);
    expectIdle();
}

TEST_F(TransfersTest, CalibrationVerifyFailureIsNamed) {
    // A fault of this kind is tied to the flash address in its last member, not to a request, so
    // its number is 0. 0x12410 is the place of value 0x10 in the page at 0x12400.
    bus.setFaults({{sim::SimFault::Kind::stuckBits, 0, false, 0x12410}});
    transfers.setCalValue(0x10, 0x1111);
    EXPECT_EQ(transfers.writeCalibrationPage(0x12400), TransferResult::verifyFailed);
    EXPECT_TRUE(
        log.has("--> !FEHLER VERIFY KALIBRIERUNG! Bitte wiederholen Sie den Vorgang!", true));
    EXPECT_TRUE(
        log.has("erste Abweichung bei Adresse 0x12410: erwartet 0x1111, gelesen 0xFFFF", false));
    EXPECT_FALSE(log.has("gespeichert"));
    expectIdle();
}

// ------------------------------------------------ configuration fault matrix --

// After the system read at connection, the write's requests are: erase 2-3,
// write 4-67, verify 68-132, switch back 133.
struct FaultCase {
    const char* name;
    bool write;
    std::vector<sim::SimFault> faults;
    TransferResult result;
    std::string line;  // in the log, with time
    // Image cells set before, address and value.
    std::vector<std::pair<std::int32_t, std::int32_t>> cells = {};
};

class ConfigurationFaults : public TransfersTest,
                            public ::testing::WithParamInterface<FaultCase> {};

// n counts the requests since the connection, with the system read as 1. With onward the fault
// goes on from there; without it one answer is spoiled, which a repeated request can mend. The
// last member, an address, stays 0 as these kinds need none.
sim::SimFault fault(sim::SimFault::Kind k, std::uint64_t n, bool onward = false) {
    return {k, n, onward, 0};
}
using K = sim::SimFault::Kind;

TEST_P(ConfigurationFaults, EndClearlyAndNeverAsSuccess) {
    const FaultCase& c = GetParam();
    for (const auto& [address, value] : c.cells)
        cfg.cfgImage[static_cast<std::size_t>(address)] = value;
    const std::vector<std::int32_t> before = cfg.cfgImage;
    std::vector<std::uint16_t> flashBefore;
    for (std::uint32_t j = 0; j < kConfigurationLength; ++j)
        flashBefore.push_back(deviceWord(kConfigurationArea + j));
    bus.setFaults(c.faults);
    const TransferResult r =
        c.write ? transfers.writeConfiguration() : transfers.readConfiguration();
    EXPECT_EQ(r, c.result);
    EXPECT_TRUE(log.has(c.line, true)) << c.line << "\n" << log.all();
    if (r == TransferResult::refused) {
        EXPECT_TRUE(sent.empty()) << "a refused write sends nothing";
        EXPECT_TRUE(dialogs.asked.empty()) << "nor asks";
        for (std::uint32_t j = 0; j < kConfigurationLength; ++j)
            ASSERT_EQ(deviceWord(kConfigurationArea + j), flashBefore[j]) << j;
    }
    if (r != TransferResult::success) {
        EXPECT_FALSE(log.has("beschrieben"));
        EXPECT_FALSE(log.has("als Konfiguration für Gerät"));
    }
    if (!c.write) {
        EXPECT_EQ(cfg.cfgImage, before) << "a broken read changes nothing";
    }
    settle();
    expectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationFaults,
    ::testing::Values(
        FaultCase{"dropDuringErase",
                  true,
                  {fault(K::drop, 3)},
                  TransferResult::stopped,
                  "!!! Abbruch \"Geraet beschreiben\": keine gültige Antwort vom Gerät beim "
                  "Löschen, Flash-Adresse 0x12C00 !!! Die Daten im Gerät sind unvollständig."},
        FaultCase{"badCheckDuringWrite",
                  true,
                  {fault(K::badCheck, 10, true)},
                  TransferResult::stopped,
                  "beim Schreiben, Flash-Adresse 0x128C0"},
        FaultCase{"badCounterDuringVerify",
                  true,
                  {fault(K::badCounter, 70, true)},
                  TransferResult::stopped,
                  "beim Verify, Flash-Adresse 0x12840"},
        FaultCase{"unplugDuringWrite",
                  true,
                  {fault(K::unplug, 40)},
                  TransferResult::stopped,
                  "beim Schreiben, Flash-Adresse 0x12C80"},
        FaultCase{"unplugDuringVerify",
                  true,
                  {fault(K::unplug, 100)},
                  TransferResult::stopped,
                  "beim Verify, Flash-Adresse 0x12C00"},
        // One bad answer is repeated and the write goes on.
        FaultCase{"singleBadCheck",
                  true,
                  {fault(K::badCheck, 5)},
                  TransferResult::success,
                  "Gerät wurde mit den Daten für \"Master\" beschrieben"},
        FaultCase{"singleBadCounter",
                  true,
                  {fault(K::badCounter, 80)},
                  TransferResult::success,
                  "Gerät wurde mit den Daten für \"Master\" beschrieben"},
        // The data are in and verified; the restart was not confirmed.
        FaultCase{"unplugAtSwitchBack",
                  true,
                  {fault(K::unplug, 133)},
                  TransferResult::success,
                  kMsgNoSwitchBack},
        // Values the device cannot hold: refused before anything is sent,
        // whatever the device would have done.
        FaultCase{"oddAbove8Bits",
                  true,
                  {},
                  TransferResult::refused,
                  "!!! Abbruch \"Geraet beschreiben\": Zelle 4049 (Master) enthält 300; das "
                  "Gerät speichert an dieser Adresse nur 8 Bit (0 bis 255); so lässt sich "
                  "\"Master\" nicht beschreiben. Es wurde nichts gelöscht und nichts "
                  "geschrieben, das Gerät ist unverändert.",
                  {{deviceBase(0) + 2001, 300}}},
        FaultCase{"evenAbove16BitsAndMore",
                  true,
                  {fault(K::unplug, 3)},
                  TransferResult::refused,
                  "Zelle 2434 (Master/Grundmodul/Schwelle On) enthält 70000; das Gerät speichert "
                  "an dieser Adresse nur 16 Bit (0 bis 65535) (und 1 weitere)",
                  {{slotAddress(0, 0) + kSlotSchwelleOn, 70000}, {deviceBase(0) + 2000, -1}}},
        FaultCase{"systemPartBeyondItsWidth",
                  true,
                  {fault(K::drop, 3)},
                  TransferResult::refused,
                  "Zelle 91 (Kommunikation/Anzahl Geräte) enthält 1000; das Gerät speichert an "
                  "dieser Adresse nur 8 Bit (0 bis 255); so lässt sich kein Gerät beschreiben",
                  {{kAddrAnzahlGeraete, 1000}}},
        FaultCase{"readDropped",
                  false,
                  {fault(K::drop, 20)},
                  TransferResult::stopped,
                  "!!! Abbruch \"Geraet auslesen\": keine gültige Antwort vom Gerät beim Lesen, "
                  "Flash-Adresse 0x12A40 !!! Es wurde nichts übernommen."},
        FaultCase{"readUnplugged",
                  false,
                  {fault(K::unplug, 60)},
                  TransferResult::stopped,
                  "beim Lesen, Flash-Adresse 0x12F40"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TransfersTest, AFirstRequestThatCannotBeWrittenReachesTheCaller) {
    // Request 2 is the first erase. Nothing has reached the flash at that point, which is why the
    // log may say that the device is unchanged.
    bus.setFaults({fault(K::unplug, 2)});
    EXPECT_ANY_THROW(transfers.writeConfiguration());
    EXPECT_TRUE(
        log.has("!!! Abbruch \"Geraet beschreiben\": das Gerät hat die erste Anfrage "
                "nicht angenommen",
                true));
    EXPECT_TRUE(log.has(
        "es wurde nichts gelöscht und nichts geschrieben, das Gerät ist unverändert", true));
    // The exception takes the place of a return value, so lastResult is where the outcome can
    // still be read. The sequence must be closed as well, or the next start would meet a running
    // one.
    EXPECT_EQ(transfers.lastResult(), TransferResult::stopped);
    EXPECT_FALSE(transfers.running());
    EXPECT_FALSE(window.open);
}

// After the system read at connection, the calibration write's requests are:
// erase 2, write 3-34, verify 35-66.
struct CalibrationFault {
    const char* name;
    sim::SimFault fault;
    // An empty step also selects the other branch of the test, where an exception is expected and
    // no stop line is looked for.
    std::string step;  // as the stop line names it, with the flash address;
                       // none: the first request cannot be written
};

class CalibrationFaults : public TransfersTest,
                          public ::testing::WithParamInterface<CalibrationFault> {};

TEST_P(CalibrationFaults, EndClearlyAndNeverAsSuccess) {
    const CalibrationFault& c = GetParam();
    // Not an erased value, and checked again at the end: a write that fails must not lose what the
    // operator wanted to store.
    transfers.setCalValue(0, 1234);
    bus.setFaults({c.fault});
    if (c.step.empty()) {
        // The first request could not be written: the caller hears it, as
        // from the configuration write.
        EXPECT_ANY_THROW(transfers.writeCalibrationPage(0x12400));
        EXPECT_EQ(transfers.lastResult(), TransferResult::stopped);
        EXPECT_FALSE(log.has(kMsgCalibrationSaved));
        // No settle() comes before this check: the sequence has to be closed by the time the
        // exception reaches the caller.
        expectIdle();
        return;
    }
    EXPECT_EQ(transfers.writeCalibrationPage(0x12400), TransferResult::stopped);
    EXPECT_TRUE(
        log.has("!!! Abbruch \"Kalibrierdaten speichern\": keine gültige Antwort vom "
                "Gerät beim " +
                    c.step +
                    " !!! Die Daten im Gerät sind unvollständig. Bitte "
                    "USB-Verbindung prüfen und den Vorgang wiederholen.",
                true))
        << log.all();
    EXPECT_FALSE(log.has(kMsgCalibrationSaved));
    EXPECT_EQ(transfers.calValue(0), 1234) << "the values to write stay for a second try";
    settle();
    expectIdle();
}

// Request 2 fails in two ways. Unplugged, it cannot be written and throws; dropped, it goes out
// without an answer and stops the sequence. For the others the address follows from the number:
// write 10 goes to 0x12400 + 32 * (10 - 3) = 0x124E0 and verify 40 reads 0x12400 + 32 * (40 - 35)
// = 0x124A0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationFaults,
    ::testing::Values(CalibrationFault{"unplugAtErase", fault(K::unplug, 2), ""},
                      CalibrationFault{"dropDuringErase", fault(K::drop, 2),
                                       "Löschen, Flash-Adresse 0x12400"},
                      CalibrationFault{"unplugDuringWrite", fault(K::unplug, 10),
                                       "Schreiben, Flash-Adresse 0x124E0"},
                      CalibrationFault{"badCheckDuringWrite", fault(K::badCheck, 20, true),
                                       "Schreiben, Flash-Adresse 0x12620"},
                      CalibrationFault{"unplugDuringVerify", fault(K::unplug, 40),
                                       "Verify, Flash-Adresse 0x124A0"},
                      CalibrationFault{"badCounterDuringVerify", fault(K::badCounter, 50, true),
                                       "Verify, Flash-Adresse 0x125E0"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TransfersTest, CalibrationReadDroppedKeepsTheValues) {
    transfers.setCalValue(3, 33);
    // The read's requests start at 2, so number 5 is its fourth block. Value 3 lies in the first
    // block, which has already arrived, so the check shows that values are taken only after the
    // whole read.
    bus.setFaults({fault(K::drop, 5)});
    EXPECT_EQ(transfers.readFlash(0x12400, 1024), TransferResult::stopped);
    EXPECT_EQ(transfers.calValue(3), 33);
    EXPECT_TRUE(log.has("!!! Abbruch \"Kalibrierdaten lesen\"", true));
    EXPECT_FALSE(log.has("Kalibrierdaten gelesen"));
    expectIdle();
}

TEST_F(TransfersTest, ThePlainConnectionStillWorks) {
    connection.link().readINPUT();
    // An answer repeats the command of its request, which shows that this one belongs to the input
    // read.
    EXPECT_EQ(connection.link().lastAnswer()[kAnsCommand], kCmdReadInput);
    connection.link().readSYS();
    // Requests made directly on the link are recorded as well. There are exactly two, so no
    // sequence has added any of its own.
    EXPECT_EQ(sent.size(), 2u);
    expectIdle();
    EXPECT_EQ(connection.panels().usbCaption, "connected:  ZR80 ver: 00.30 (emuliert)");
    EXPECT_TRUE(log.lines.empty());
}

// ----------------------------------------------------------------- firmware --

FirmwareToWrite firmware(std::uint32_t bottom, std::uint32_t top, int code = kKindBase) {
    FirmwareToWrite f;
    // The words span the whole flash and are indexed by address, so the image keeps its place.
    // Those outside bottom and top stay 0, and expectWritten does not look at them.
    f.words.assign(kFlashSize, 0);
    // The top is inclusive. Even and odd addresses get different patterns, the odd one within 8
    // bits: 0x0400 holds 1024 * 5 + 1 = 0x1401 and 0x0401 holds 1025 * 7 & 0xFF = 0x07. The cast
    // keeps the low 16 bits at high addresses.
    for (std::uint32_t a = bottom; a <= top; ++a)
        f.words[a] = static_cast<std::uint16_t>(a % 2 ? (a * 7) & 0xFF : a * 5 + 1);
    f.imageBottom = bottom;
    f.imageTop = top;
    f.hhxDeviceCode = code;
    return f;
}

// Adds the firmware update to the recorded transfers. An update may include two restarts of the
// device, into the boot loader and back, and runFirmwareUpdate returns after the way back or when
// the sequence has failed.
class FirmwareTest : public TransfersTest {
  protected:
    // False stands for any result other than success, so tests that care which one it was look at
    // lastResult. The wait limits how long a device that does not report holds up the test.
    bool update(const FirmwareToWrite& f, std::chrono::milliseconds wait = 500ms) {
        return runFirmwareUpdate(transfers, connection, f, wait) == TransferResult::success;
    }
    void expectWritten(const FirmwareToWrite& f) {
        for (std::uint32_t a = f.imageBottom; a <= f.imageTop; ++a)
            ASSERT_EQ(deviceWord(a), f.words[a]) << a;
    }
    // Asked of the emulated device itself, so it can be held against what the connection believes.
    sim::RunMode mode() { return bus.device().settings().mode; }
};

TEST_F(FirmwareTest, UpdateRunsThroughTheBootLoaderAndBack) {
    // imageBottom inside the row at 0x0600, imageTop inside the page at 0x0800.
    const FirmwareToWrite f = firmware(0x0640, 0x0A3F);
    // The erase works on whole pages, so the page at 0x0400 goes although the image starts at
    // 0x0640. This word lets the test see that it is gone afterwards.
    bus.device().setFlashWord(0x0420, 0x1234);  // below the image, in its first page
    ASSERT_TRUE(update(f));
    EXPECT_EQ(transfers.lastResult(), TransferResult::success);
    EXPECT_EQ(sent[0].command, kCmdSwitchBoot);
    // After the switch the device is asked who it is before anything is erased. The kind in this
    // answer decides whether the update goes on.
    EXPECT_EQ(sent[1].command, kCmdReadSys);
    EXPECT_EQ(addresses(kCmdClearPage), (std::vector<std::uint32_t>{0x0400, 0x0800}));
    // Every erased unit is written (outside the image with its erased value)
    // and read back.
    const auto writes = addresses(kCmdWriteRow);
    EXPECT_EQ(writes.front(), 0x0400u);
    // 0x0800 units make 64 parts, starting at the page and not at the row of the image. The reads
    // cover the same range, so the last one is at 0x0400 + 63 * 32 = 0x0BE0.
    EXPECT_EQ(writes.size(), (0x0C00u - 0x0400) / 32);
    const auto reads = addresses(kCmdReadFlashBlock);
    EXPECT_EQ(reads.size(), (0x0C00u - 0x0400) / 32);
    EXPECT_EQ(reads.front(), 0x0400u);
    EXPECT_EQ(reads.back(), 0x0BE0u);
    EXPECT_EQ(count(kCmdSwitchApp), 1u);
    expectWritten(f);
    EXPECT_EQ(deviceWord(0x0420), kErasedEven);
    EXPECT_TRUE(log.has("Firmware erfolgreich übertragen", true));
    EXPECT_TRUE(log.has("Das Gerät arbeitet wieder mit seiner Anwendung: ZR80 ver: ", true));
    EXPECT_EQ(window.allText, (std::vector<std::string>{
                                  " activate firmware update module...", " ",
                                  "Warte auf Bootloader...", " ", "clear Flash firmware...", " ",
                                  "write Flash...", " ", "verify Flash firmware...", " "}));
    EXPECT_EQ(window.progressStarts.front(), 5) << "the wait of 500 ms in tenths of a second";
    // How it ended is in the firmware tab too, not only in the log below.
    ASSERT_EQ(window.firmwareLines.size(), 4u);
    // Messages stand at the even places. The one at 2 goes on with the version of the device, so
    // rfind with position 0 compares only its beginning.
    EXPECT_EQ(window.firmwareLines[0], "Firmware erfolgreich übertragen");
    EXPECT_EQ(window.firmwareLines[2].rfind("Das Gerät arbeitet wieder mit seiner Anwendung: ", 0),
              0u);
    // The device and the connection are both asked, since the connection learns of the restart
    // only from the answer after it.
    EXPECT_EQ(mode(), sim::RunMode::application);
    EXPECT_EQ(connection.usbBootFlag(), kRunModeApplication);
    EXPECT_FALSE(connection.link().firmwareUpdateUnderway());
    expectIdle();
}

// The wait for the boot loader by its name, then the flash and the switch
// back as one sequence that ends at 100 % once the switch is answered.
TEST_F(FirmwareTest, TheFiguresRunFromTheWaitToTheSwitchBack) {
    using P = TransferPhase;
    ASSERT_TRUE(update(firmware(0x0400, 0x07FF)));
    ASSERT_FALSE(window.figures.empty());
    // The wait has no known number of requests, so its figure carries neither a percent nor the
    // other optional value.
    EXPECT_EQ(window.figures.front(),
              (TransferFigures{P::awaitBootloader, std::nullopt, std::nullopt}));
    EXPECT_EQ(phasesOf(window.figures),
              (std::vector<P>{P::awaitBootloader, P::erase, P::write, P::verify, P::switchBack}));
    // 1 page, 32 row parts, 32 blocks and the switch.
    const auto flashed = std::find_if(window.figures.begin(), window.figures.end(),
                                      [](const TransferFigures& f) { return f.percent; });
    // The search stops at the first figure that has a percent, and 0 counts as one. From there on
    // come 66 figures for 1 + 32 + 32 + 1 requests and two more, 68 in all.
    EXPECT_EQ(window.figures.end() - flashed, 1 + 32 + 32 + 1 + 1 + 1);
    EXPECT_EQ(lastPercent(window.figures), 100);
    EXPECT_EQ(window.figures.back().phase, P::switchBack);
}

// The window shows the wait for the boot loader: its line, and a bar that
// moves with the time until the wait gives up.
TEST_F(FirmwareTest, TheWaitForTheBootLoaderShowsItsProgress) {
    // 2000 ms become 20 steps of a tenth of a second, the start of the bar checked below.
    transfers.setDeviceWait(2000ms);
    // The device's events are not taken: its boot loader never reports.
    transfers.startFirmwareUpdate(firmware(0x0400, 0x07FF));
    // Unlike runFirmwareUpdate, startFirmwareUpdate returns while the wait is still on, so the
    // test can look at the window in that state.
    ASSERT_TRUE(transfers.waitingForBootloader());
    EXPECT_TRUE(window.open);
    EXPECT_EQ(window.text[2], "Warte auf Bootloader...");
    EXPECT_EQ(window.progressStarts.back(), 20);
    const auto deadline = *transfers.waitDeadline();
    // The time is passed in, so the test need not wait. 500 ms before the deadline 1500 of 2000 ms
    // have gone, which puts the bar at about 15; the bounds leave one step for rounding on either
    // side.
    transfers.expireWait(deadline - 500ms);
    EXPECT_GE(window.position, 14);
    EXPECT_LE(window.position, 16);
    EXPECT_TRUE(transfers.waitingForBootloader()) << "before its deadline only the bar moves";
    // The deadline itself already counts as expired.
    transfers.expireWait(deadline);
    EXPECT_FALSE(transfers.running());
    EXPECT_EQ(window.firmwareLines, (std::vector<std::string>{kMsgNoBootloader, " "}));
}

TEST_F(FirmwareTest, AFileForAnotherKindSendsNothing) {
    // The result is not looked at; the empty record and the two lines in the firmware tab show the
    // refusal.
    update(firmware(0x0400, 0x07FF, kKindExtension));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(window.firmwareLines,
              (std::vector<std::string>{
                  "!!! hhx-file und Gerät passen nicht zusammen - Aktion nicht möglich !!!", " "}));
    EXPECT_TRUE(window.update);
}

TEST_F(FirmwareTest, AnotherKindReportingItsBootLoaderIsNotErased) {
    const FirmwareToWrite f = firmware(0x0400, 0x07FF);
    transfers.startFirmwareUpdate(f);
    ASSERT_TRUE(transfers.waitingForBootloader());
    // The kind matched when the update started and changes during the wait. The first check has
    // therefore passed, and only the one on the boot loader's answer can stop the erase.
    bus.device().settings().kind = kKindExtension;  // another device came back
    settle();
    EXPECT_FALSE(transfers.running());
    EXPECT_EQ(count(kCmdClearPage), 0u);
    EXPECT_TRUE(
        log.has("!!! Das Gerät im Bootloader (Typ 2) passt nicht zum hhx-file (Typ 1) - "
                "Firmware-Update abgebrochen, es wurde nichts gelöscht !!!",
                true));
    EXPECT_EQ(deviceWord(0x0400), kErasedEven);
    // An update left marked as underway could go on by itself at a later connection, with a device
    // that does not fit.
    EXPECT_FALSE(connection.link().firmwareUpdateUnderway());
    expectIdle();
}

TEST_F(FirmwareTest, AFailedVerificationKeepsTheBootLoaderAndMayBeStartedAgain) {
    const FirmwareToWrite f = firmware(0x0400, 0x07FF);
    // The address is stuck in the device until it is cleared, so the write is answered properly
    // and only the verification can find it.
    bus.device().addStuckAddress(0x0500);
    EXPECT_FALSE(update(f));
    EXPECT_EQ(transfers.lastResult(), TransferResult::verifyFailed);
    // Without the switch back the device stays in its boot loader, where the update can be
    // repeated.
    EXPECT_EQ(count(kCmdSwitchApp), 0u);
    EXPECT_TRUE(log.has("--> !FEHLER VERIFY!", true));
    EXPECT_TRUE(log.has("erste Abweichung bei Adresse 0x00500", false));
    EXPECT_TRUE(log.has(kMsgFirmwareStaysInBootloader, false));
    EXPECT_FALSE(log.has("erfolgreich"));
    EXPECT_EQ(mode(), sim::RunMode::bootloader);
    expectIdle();

    // Started again: the device is in its boot loader already.
    bus.device().clearStuckAddresses();
    sent.clear();
    ASSERT_TRUE(update(f));
    // The switch is left out because the device is already where it would lead. The question who
    // it is still comes first, so the kind is checked on this way too.
    EXPECT_EQ(sent[0].command, kCmdReadSys);
    EXPECT_EQ(count(kCmdSwitchBoot), 0u);
    expectWritten(f);
    EXPECT_EQ(mode(), sim::RunMode::application);
}

// Requests after the connection's system read: switch 2, the boot loader's
// system read 3, erase 4, write 5-36, verify 37-68, switch back 69.
struct FirmwareFault {
    const char* name;
    std::vector<sim::SimFault> faults;
    std::string line;
    bool erased;  // anything was erased
};

class FirmwareFaults : public FirmwareTest, public ::testing::WithParamInterface<FirmwareFault> {};

// These faults strike before the switch back, so in no case may that request appear. The result is
// checked as no success and the log line tells the cases apart.
TEST_P(FirmwareFaults, EndClearlyAndNeverAsSuccess) {
    const FirmwareFault& c = GetParam();
    bus.setFaults(c.faults);
    EXPECT_FALSE(update(firmware(0x0400, 0x07FF), 300ms));
    EXPECT_TRUE(log.has(c.line, true)) << c.line;
    EXPECT_FALSE(log.has("erfolgreich"));
    // A clear request on the wire counts even if its answer was lost, as in dropDuringErase. The
    // two cases without a boot loader must not have sent one.
    EXPECT_EQ(count(kCmdClearPage) > 0, c.erased);
    EXPECT_EQ(count(kCmdSwitchApp), 0u);
    EXPECT_FALSE(connection.link().firmwareUpdateUnderway()) << "nothing starts by itself later";
    EXPECT_FALSE(transfers.running());
    EXPECT_FALSE(window.open);
}

// Write n goes to 0x0400 + 32 * (n - 5), so 20 gives 0x005E0; verify n reads 0x0400 + 32 * (n -
// 37), so 50 gives 0x005A0. Unplugging at the switch throws nothing here: the update waits for the
// boot loader in vain and ends with the same line as a device that does not return.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareFaults,
    ::testing::Values(
        FirmwareFault{
            "bootLoaderNeverComes", {{K::noReturn, 0, false, 0}}, kMsgNoBootloader, false},
        FirmwareFault{"unplugAtSwitch", {fault(K::unplug, 2)}, kMsgNoBootloader, false},
        FirmwareFault{"dropDuringErase",
                      {fault(K::drop, 4)},
                      "!!! Abbruch \"Firmware-Update\": keine gültige Antwort vom Gerät beim "
                      "Löschen, Flash-Adresse 0x00400 !!! Das Gerät bleibt im Bootloader.",
                      true},
        FirmwareFault{"unplugDuringWrite",
                      {fault(K::unplug, 20)},
                      "beim Schreiben, Flash-Adresse 0x005E0 !!! Das Gerät bleibt im Bootloader",
                      true},
        FirmwareFault{"badCheckDuringVerify",
                      {fault(K::badCheck, 50, true)},
                      "beim Verify, Flash-Adresse 0x005A0 !!! Das Gerät bleibt im Bootloader",
                      true},
        FirmwareFault{"badCounterDuringWrite",
                      {fault(K::badCounter, 10, true)},
                      "beim Schreiben, Flash-Adresse 0x004A0",
                      true},
        FirmwareFault{
            "stuckBits", {{K::stuckBits, 0, false, 0x0601}}, "--> !FEHLER VERIFY!", true}),
    [](const auto& p) { return std::string(p.param.name); });

// The operator's stop (Ctrl+C) in each phase of an update of three pages,
// asked for once `after` requests have gone out since the connection's
// system read: switch 1, the boot loader's system read 2, erase 3-5, write
// 6-101, verify 102-197, switch back 198.
struct FirmwareStop {
    const char* name;
    std::size_t after;
    std::vector<sim::SimFault> faults;
    TransferResult result;
    std::string line;
    bool switched;  // the switch to the boot loader went out
    bool erased;    // anything was erased
    sim::RunMode left;
};

class FirmwareStops : public FirmwareTest, public ::testing::WithParamInterface<FirmwareStop> {};

TEST_P(FirmwareStops, EndAtOnceAndSayWhatTheDeviceIsLeftIn) {
    const FirmwareStop& c = GetParam();
    bus.setFaults(c.faults);
    transfers.setStopRequests([this, &c] { return sent.size() >= c.after ? 1 : 0; });
    const FirmwareToWrite image = firmware(0x0400, 0x0FFF);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runFirmwareUpdate(transfers, connection, image, 5s), c.result);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << "a stop ends a wait at once";
    EXPECT_TRUE(log.has(c.line, true)) << log.all();
    EXPECT_EQ(count(kCmdSwitchBoot) > 0, c.switched);
    EXPECT_EQ(count(kCmdClearPage) > 0, c.erased);
    // Only a verified firmware is started, and only a running application
    // is called a success.
    const bool verified = log.has(kMsgFirmwareDone, true);
    EXPECT_EQ(count(kCmdSwitchApp) > 0, verified);
    EXPECT_EQ(log.has("arbeitet wieder mit seiner Anwendung"), c.result == TransferResult::success);
    if (verified) expectWritten(image);
    if (c.left == sim::RunMode::application && !verified) {
        EXPECT_EQ(deviceWord(0x0400), kErasedEven) << "the application's flash as it was";
    }
    EXPECT_EQ(mode(), c.left);
    EXPECT_FALSE(connection.link().firmwareUpdateUnderway()) << "nothing starts by itself later";
    EXPECT_FALSE(transfers.running());
    EXPECT_FALSE(window.open);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareStops,
    ::testing::Values(
        FirmwareStop{"beforeTheSwitch",
                     0,
                     {},
                     TransferResult::interrupted,
                     kMsgFirmwareStoppedBeforeSwitch,
                     false,
                     false,
                     sim::RunMode::application},
        // The boot loader does not come: the wait ends at once.
        FirmwareStop{"waitingForTheBootLoader",
                     1,
                     {{K::noReturn, 0, false, 0}},
                     TransferResult::interrupted,
                     "auf Wunsch des Bedieners, bevor etwas gelöscht wurde !!! Das Gerät ist "
                     "möglicherweise schon im Bootloader",
                     true,
                     false,
                     sim::RunMode::bootloader},
        // The boot loader came: the stop is taken before its first erase.
        FirmwareStop{"bootLoaderCame",
                     2,
                     {},
                     TransferResult::interrupted,
                     "beim Löschen, Flash-Adresse 0x00400 !!! Das Gerät bleibt im Bootloader",
                     true,
                     false,
                     sim::RunMode::bootloader},
        FirmwareStop{"erasing",
                     3,
                     {},
                     TransferResult::interrupted,
                     "beim Löschen, Flash-Adresse 0x00800 !!! Das Gerät bleibt im Bootloader",
                     true,
                     true,
                     sim::RunMode::bootloader},
        FirmwareStop{"writing",
                     50,
                     {},
                     TransferResult::interrupted,
                     "beim Schreiben, Flash-Adresse 0x009A0 !!! Das Gerät bleibt im Bootloader",
                     true,
                     true,
                     sim::RunMode::bootloader},
        FirmwareStop{"verifying",
                     150,
                     {},
                     TransferResult::interrupted,
                     "beim Verify, Flash-Adresse 0x00A20 !!! Das Gerät bleibt im Bootloader",
                     true,
                     true,
                     sim::RunMode::bootloader},
        // The wait for the application ends at the stop, not after its
        // time: written and verified, but not seen running.
        FirmwareStop{"switchingBack",
                     198,
                     {},
                     TransferResult::applicationMissing,
                     kMsgApplicationWaitStopped,
                     true,
                     true,
                     sim::RunMode::application},
        // Pulled out at the switch back: it never got there.
        FirmwareStop{"switchBackLost",
                     198,
                     {fault(K::unplug, 199)},
                     TransferResult::applicationMissing,
                     kMsgApplicationWaitStopped,
                     true,
                     true,
                     sim::RunMode::bootloader}),
    [](const auto& p) { return std::string(p.param.name); });

// The device was left in its boot loader by an update that broke off: a
// stop before the update starts anew sends nothing, and says where it is.
TEST_F(FirmwareTest, AStopBeforeAResumedUpdateLeavesTheBootLoaderAsItIs) {
    bus.device().settings().mode = sim::RunMode::bootloader;
    bus.unplugZr80();
    settle();
    bus.plugZr80();
    settle();
    ASSERT_EQ(connection.usbBootFlag(), kRunModeBootloader);
    sent.clear();
    transfers.setStopRequests([] { return 1; });
    EXPECT_EQ(runFirmwareUpdate(transfers, connection, firmware(0x0400, 0x07FF), 5s),
              TransferResult::interrupted);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(transfers.firmwareSwitchSent());
    EXPECT_TRUE(log.has(kMsgFirmwareStoppedInBootloader, true)) << log.all();
    EXPECT_EQ(window.firmwareLines,
              (std::vector<std::string>{kMsgFirmwareStoppedInBootloader, " "}));
    EXPECT_TRUE(window.update) << "the button may start it again";
}

// After the update the application's version is held against the file's.
TEST_F(FirmwareTest, TheApplicationsVersionIsComparedWithTheFiles) {
    struct Case {
        std::optional<std::string> fir;
        const char* warning;  // nullptr: none
    };
    const Case cases[] = {
        {" 0.30", nullptr},  // the emulated application reports 00.30
        {std::nullopt, nullptr},
        {" 0.31",
         "!!! Warnung: das Gerät meldet nach dem Update die Firmware-Version 00.30, die Datei "
         "nennt 00.31 - bitte prüfen, ob die richtige Datei geladen war !!!"},
        {" 0.3x",
         "!!! Warnung: die Datei nennt keine lesbare Firmware-Version (\"0.3x\"); ob das Gerät "
         "(meldet 00.30) die neue Firmware ausführt, lässt sich nicht prüfen !!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fir.value_or("(not known)"));
        log.lines.clear();
        window.firmwareLines.clear();
        FirmwareToWrite f = firmware(0x0400, 0x07FF);
        f.version = c.fir;
        if (c.fir) f.versionNumber = firmware::hhxVersionNumber(*c.fir);
        ASSERT_TRUE(update(f)) << "the exit stays a success";
        EXPECT_EQ(log.has("!!! Warnung"), c.warning != nullptr) << log.all();
        if (!c.warning) continue;
        EXPECT_TRUE(log.has(c.warning, false)) << log.all();
        EXPECT_EQ(window.firmwareLines.at(window.firmwareLines.size() - 2), c.warning);
    }
}

TEST_F(FirmwareTest, AnApplicationThatDoesNotReportIsNoSuccess) {
    // Unplugged at the switch back: the firmware is written and verified,
    // but nothing shows that it runs.
    bus.setFaults({fault(K::unplug, 69)});
    const FirmwareToWrite image = firmware(0x0400, 0x07FF);
    EXPECT_EQ(runFirmwareUpdate(transfers, connection, image, 300ms),
              TransferResult::applicationMissing);
    expectWritten(image);
    // Both lines are expected: one reports that the flash is written and verified, the other that
    // the application was not heard of again. The result takes the second into account and is not
    // success.
    EXPECT_TRUE(log.has(kMsgFirmwareDone, true));
    EXPECT_TRUE(log.has(kMsgNoApplication, true));
    EXPECT_FALSE(log.has("arbeitet wieder mit seiner Anwendung"));
    EXPECT_FALSE(transfers.running());
}

// A firmware range is checked before anything is sent; the flash machine
// refuses such a range as well.
TEST_F(FirmwareTest, TheBootLoaderCalibrationAndConfigurationAreNeverErased) {
    struct Case {
        std::uint32_t bottom, top;
        const char* says;
    };
    // The erase works on pages of 0x400, so a bottom of 0x0240 would take the page at 0x0000 with
    // it. A top of 0x1240F reaches 16 units into the calibration page. The last range crosses both
    // protected areas, and the lower one is named.
    const Case cases[] = {
        {0x0240, 0x0A3F, "im Bereich des Bootloaders (0x00000 bis 0x003FF)"},
        {0x0000, 0x07FF, "im Bereich des Bootloaders"},
        {0x11C00, 0x1240F, "in die Kalibrierdaten des Geräts (0x12400 bis 0x127FF)"},
        {0x12C00, 0x1300F, "in die Konfiguration des Geräts (0x12800 bis 0x12FFF)"},
        {0x0400, 0x157F7, "in die Kalibrierdaten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        sent.clear();
        EXPECT_FALSE(update(firmware(c.bottom, c.top)));
        // Not even the switch to the boot loader goes out, so a device with such a file is left in
        // its application.
        EXPECT_TRUE(sent.empty());
        EXPECT_TRUE(log.has(c.says, true)) << log.all();
        EXPECT_TRUE(log.has("es wurde nichts gelöscht", true));
        EXPECT_EQ(transfers.lastResult(), TransferResult::refused);
    }
    using A = FlashMachine::Area;
    // The arguments are start and length. 0x12000 with 0x0401 ends at 0x12400, a single unit
    // inside the calibration, and is refused; the range from 0x13000 lies above the configuration
    // and is allowed. The configuration fits with exactly 0x0800 units, and the calibration may
    // not reach 0x12800.
    EXPECT_FALSE(eraseStaysInArea(0x0200, 0x0400, A::firmware));
    EXPECT_FALSE(eraseStaysInArea(0x12000, 0x0401, A::firmware));
    EXPECT_TRUE(eraseStaysInArea(0x13000, 0x2000, A::firmware));
    EXPECT_TRUE(eraseStaysInArea(0x12800, 0x0800, A::configuration));
    EXPECT_FALSE(eraseStaysInArea(0x12400, 0x0C00, A::configuration));
    EXPECT_FALSE(eraseStaysInArea(0x12400, 0x0401, A::calibration));
    FlashMachine machine;
    FlashMachine::Plan plan;
    plan.program = true;
    plan.area = A::firmware;
    plan.start = 0x0240;
    plan.length = 0x100;
    // The plan is turned away in begin before the machine counts as running, so no request can be
    // taken from it.
    EXPECT_THROW(machine.begin(plan), std::invalid_argument);
    EXPECT_FALSE(machine.running());
}

// ------------------------------------------------------------ device safety --

class SafetyTest : public TransfersTest {
  protected:
    // The device comes again as `kind` in `mode`: its first answer tells the
    // connection.
    void replug(int kind, sim::RunMode mode) {
        // Kind and mode are changed before the device is unplugged, and settle() runs between
        // unplugging and plugging in. That way the connection sees the device leave and asks the
        // returning one anew instead of keeping what it knew.
        bus.device().settings().kind = static_cast<std::uint8_t>(kind);
        bus.device().settings().mode = mode;
        bus.unplugZr80();
        settle();
        bus.plugZr80();
        settle();
        // This assertion ends only the helper when it fails; the calling test goes on. The lines
        // after it drop the requests and messages of the reconnection, so a case starts with empty
        // records.
        ASSERT_TRUE(connection.deviceAnswered());
        sent.clear();
        log.lines.clear();
    }
};

TEST_F(SafetyTest, KindAndRunModeDecideWhatMayBeReadAndWritten) {
    using M = sim::RunMode;
    struct Case {
        int kind;
        M mode;
        bool read, write;
        const char* says;  // when refused
    };
    // Among these kinds, 1 and 11 hold a configuration. In the boot loader they may be read but
    // not written; in the application both are allowed. The other kinds are refused for both, even
    // though the device answers.
    const Case cases[] = {
        {0, M::application, false, false, "(unknown device 00.30, Geräteart 0) enthält keine"},
        {2, M::application, false, false, "Geräteart 2) enthält keine Konfiguration"},
        {7, M::application, false, false, "Geräteart 7) enthält keine Konfiguration"},
        {1, M::bootloader, true, false, "Das Gerät ist im Bootloader"},
        {11, M::bootloader, true, false, "Das Gerät ist im Bootloader"},
        {11, M::application, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.mode == M::bootloader ? " boot loader" : ""));
        replug(c.kind, c.mode);
        dialogs.answerCaution = false;  // a damaged read of the erased device is not taken
        const TransferResult read = transfers.readConfiguration();
        // Whether reading was allowed is judged by the requests and not by the result, since an
        // allowed read of an erased device also ends without success.
        EXPECT_EQ(count(kCmdReadFlashBlock) > 0, c.read);
        if (!c.read) {
            EXPECT_EQ(read, TransferResult::refused);
        }
        if (c.read && c.mode == M::bootloader) {
            EXPECT_TRUE(
                log.has("Das Gerät ist im Bootloader (ein Firmware-Update wurde nicht "
                        "beendet); seine Konfiguration wird trotzdem ausgelesen.",
                        true));
        }
        sent.clear();
        // The guarded write reads the device for its comparison and the plain one does not, so
        // both ways to the flash are tried. They share one record, and a single clear request from
        // either would fail a refused case.
        const TransferResult guarded =
            writeAfterComparison(cfg, transfers, clock, log, dialogs, {});
        settle();  // a written device restarts its application
        const TransferResult plain = transfers.writeConfiguration();
        EXPECT_EQ(count(kCmdClearPage) > 0, c.write);
        if (!c.write) {
            EXPECT_EQ(guarded, TransferResult::refused);
            EXPECT_EQ(plain, TransferResult::refused);
            EXPECT_EQ(count(kCmdReadFlashBlock), 0u) << "not even read for a write";
            EXPECT_TRUE(log.has(c.says, true)) << log.all();
        } else {
            EXPECT_EQ(plain, TransferResult::success);
            settle();
        }
        expectIdle();
    }
}

TEST_F(SafetyTest, ADamagedReadIsTakenOnlyWhenTheOperatorAgrees) {
    cfg.ix_usb = 0;
    ASSERT_EQ(transfers.writeConfiguration(), TransferResult::success);
    settle();  // the device restarts its application
    struct Case {
        const char* name;
        std::function<void(sim::EmulatedZr80&)> damage;
        const char* says;
    };
    const Case cases[] = {
        {"a write stopped half-way",
         [](sim::EmulatedZr80& d) {
             for (std::uint32_t a = 0x12800 + 1000; a < 0x12800 + 2048; ++a)
                 d.setFlashWord(a, erasedValue(a));
         },
         "1048 aufeinanderfolgende Adressen ab 0x12BE8 sind gelöscht"},
        {"64 erased addresses",
         [](sim::EmulatedZr80& d) {
             for (std::uint32_t a = 0x12800 + 1200; a < 0x12800 + 1264; ++a)
                 d.setFlashWord(a, erasedValue(a));
         },
         "64 aufeinanderfolgende Adressen ab 0x12CB0"},
        // The write's last request (the row part that holds the device's
        // name) never came.
        {"the last row part missing",
         [](sim::EmulatedZr80& d) {
             for (std::uint32_t a = 0x12800 + 2048 - 32; a < 0x12800 + 2048; ++a)
                 d.setFlashWord(a, erasedValue(a));
         },
         "die letzten 32 Adressen ab 0x12FE0 sind gelöscht"},
        {"a spreading factor that is no number",
         [](sim::EmulatedZr80& d) { d.setFlashWord(0x12800 + 54, 'x'); }, "Einstellung \"SF\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(transfers.writeConfiguration(), TransferResult::success);
        settle();  // the device restarts its application
        c.damage(bus.device());
        const std::vector<std::int32_t> before = cfg.cfgImage;
        dialogs.cautions.clear();
        dialogs.answerCaution = false;
        EXPECT_EQ(transfers.readConfiguration(), TransferResult::refused);
        ASSERT_EQ(dialogs.cautions.size(), 1u);
        EXPECT_NE(dialogs.cautions[0].find(c.says), std::string::npos) << dialogs.cautions[0];
        EXPECT_NE(dialogs.cautions[0].find("Trotzdem als Konfiguration für \"Master\" übernehmen?"),
                  std::string::npos);
        EXPECT_EQ(cfg.cfgImage, before) << "nothing taken";
        EXPECT_TRUE(log.has("Die beschädigten Daten wurden nicht übernommen", true));
        log.lines.clear();
    }
    // A sound configuration asks nothing beyond the read's own question.
    ASSERT_EQ(transfers.writeConfiguration(), TransferResult::success);
    settle();  // the device restarts its application
    dialogs.cautions.clear();
    EXPECT_EQ(transfers.readConfiguration(), TransferResult::success);
    EXPECT_TRUE(dialogs.cautions.empty()) << dialogs.cautions.front();
    // Agreed, the half-written device is taken.
    cases[0].damage(bus.device());
    dialogs.answerCaution = true;
    EXPECT_EQ(transfers.readConfiguration(), TransferResult::success);
    EXPECT_EQ(dialogs.cautions.size(), 1u);
}

// The operator's stop requests (Ctrl+C on the command line), counted from
// the request where they begin.
TEST_F(SafetyTest, AStopRequestEndsEachSequenceWhereTheDeviceIsSafe) {
    struct Case {
        const char* name;
        int stops;  // requests asking to stop, from the `from`th ask on
        int from;
        bool write;
        TransferResult result;
        const char* says;
    };
    const Case cases[] = {
        {"write, once", 1, 10, true, TransferResult::success, "das Schreiben läuft zu Ende"},
        {"write, twice", 2, 10, true, TransferResult::interrupted,
         "auf Wunsch des Bedieners beim Schreiben, Flash-Adresse 0x128E0 !!! Die Konfiguration "
         "im Gerät ist unvollständig - bitte erneut schreiben."},
        {"read, once", 1, 10, false, TransferResult::interrupted,
         "!!! Am Gerät wurde nichts verändert, es wurde nichts übernommen."},
        // Asked before each of the 65 requests: the 66th ask comes while the
        // last answer is handled.
        {"read, while its last answer comes", 1, 66, false, TransferResult::interrupted,
         "!!! Am Gerät wurde nichts verändert, es wurde nichts übernommen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        transfers.setStopRequests([&] { return ++asked >= c.from ? c.stops : 0; });
        const std::vector<std::int32_t> before = cfg.cfgImage;
        const TransferResult r =
            c.write ? transfers.writeConfiguration() : transfers.readConfiguration();
        EXPECT_EQ(r, c.result);
        EXPECT_TRUE(log.has(c.says, true)) << log.all();
        if (!c.write) {
            EXPECT_EQ(cfg.cfgImage, before);
            EXPECT_EQ(count(kCmdReadFlashBlock), c.from >= 66 ? 65u : 9u);
            EXPECT_FALSE(log.has("als Konfiguration für Gerät")) << log.all();
        }
        expectIdle();
        sent.clear();
        transfers.setStopRequests({});
        settle();
        log.lines.clear();
    }
}

TEST_F(SafetyTest, AStopRequestLeavesAFirmwareUpdateInTheBootLoader) {
    int asked = 0;
    // One request is enough here, unlike for a configuration write: a device in its boot loader
    // can take the whole update again.
    transfers.setStopRequests([&] { return ++asked >= 20 ? 1 : 0; });
    EXPECT_EQ(runFirmwareUpdate(transfers, connection, firmware(0x0400, 0x07FF), 500ms),
              TransferResult::interrupted);
    EXPECT_TRUE(log.has("auf Wunsch des Bedieners", true));
    EXPECT_TRUE(
        log.has("Das Gerät bleibt im Bootloader - bitte das Firmware-Update erneut "
                "ausführen.",
                true))
        << log.all();
    EXPECT_EQ(bus.device().settings().mode, sim::RunMode::bootloader);
    // A switch back would start a firmware that is only partly written.
    EXPECT_EQ(count(kCmdSwitchApp), 0u);
    expectIdle();
}

}  // namespace
}  // namespace zr80::device
