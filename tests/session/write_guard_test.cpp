// What a write does before it erases anything: it reads what the device
// holds and keeps it as a file, and it writes nothing when either fails.
#include "session/write_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/atomic_file.h"
#include "check/write_findings.h"
#include "device/protocol.h"
#include "files/hth_file.h"
#include "model/layout.h"
#include "support/emulated_device.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

using device::TransferResult;

class WriteGuardTest : public testing_support::EmulatedDeviceTest {
  protected:
    WriteGuardTest() {
        clock.set({3, 4, 2024}, {10, 0, 0});
        connect();
    }
    std::string dir() const { return (temp.path() / "backups").string(); }

    testing_support::TempDir temp;
};

TEST_F(WriteGuardTest, KeepsWhatTheDeviceHeldAsAFileThatLoadsBackToIt) {
    cfg.ix_usb = 1;
    // The image holds the devices one after the other, so cell 1500 of Slave 1 is found by adding
    // that device's base.
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + 1500)] = 77;
    ASSERT_EQ(transfers.writeConfiguration(), TransferResult::success);
    // The write makes the device restart; the snapshot below needs it back on the bus.
    settle();
    // The tool's configuration moves on; the device still holds 77.
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + 1500)] = 5;
    // This copy shows later that taking a snapshot leaves the tool's own configuration alone.
    const std::vector<std::int32_t> tool = cfg.cfgImage;
    // Emptied so that the line looked for below can only come from the snapshot.
    log.lines.clear();

    const DeviceSnapshot s = snapshotDevice(cfg, transfers, clock, log, dir());
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(cfg.cfgImage, tool) << "nothing taken";
    EXPECT_EQ(s.backupFile, testing_support::inFolder(dir(), "2024-04-03_100000_Slave_1.hth"));
    EXPECT_TRUE(
        log.has("Die Konfiguration im Gerät \"Slave 1\" wurde gesichert: " + s.backupFile, true))
        << log.all();
    // What was read from the device appears twice in the snapshot's image: with Slave 1's base
    // added and at the same offset without a base.
    EXPECT_EQ(s.image[static_cast<std::size_t>(deviceBase(1) + 1500)], 77);
    EXPECT_EQ(s.image[1500], 77);

    // The file reads back to the image of the device.
    std::ifstream in(s.backupFile);
    std::ostringstream text;
    text << in.rdbuf();
    // Filled with -1 so that a cell the file leaves out differs from the snapshot instead of
    // matching it by chance.
    std::vector<std::int32_t> back(cfg.cfgImage.size(), -1);
    const HthParseResult r = parseHthLines(splitLines(text.str()), false, back);
    EXPECT_EQ(r.cellsRead, kImageSize);
    EXPECT_EQ(back, s.image);

    // Unset folder: the device is read for the comparison, nothing is kept.
    const DeviceSnapshot noCopy = snapshotDevice(cfg, transfers, clock, log, std::nullopt);
    EXPECT_TRUE(noCopy.ok());
    EXPECT_TRUE(noCopy.backupFile.empty());
    EXPECT_EQ(noCopy.image, s.image);
}

TEST_F(WriteGuardTest, TheBackupsNameTakesThe24HourClockWhateverTheSystemsForm) {
    // A 12-hour region setting: the system writes the time with AM and PM.
    cfg.ix_usb = 0;
    clock.set({3, 4, 2024}, {9, 15, 0});
    clock.time = "9:15:00 AM";
    const DeviceSnapshot morning = snapshotDevice(cfg, transfers, clock, log, dir());
    clock.set({3, 4, 2024}, {17, 0, 59});
    clock.time = "5:00:59 PM";
    const DeviceSnapshot afternoon = snapshotDevice(cfg, transfers, clock, log, dir());
    ASSERT_TRUE(morning.ok() && afternoon.ok()) << morning.error << afternoon.error;
    EXPECT_EQ(morning.backupFile, testing_support::inFolder(dir(), "2024-04-03_091500_Master.hth"));
    EXPECT_EQ(afternoon.backupFile,
              testing_support::inFolder(dir(), "2024-04-03_170059_Master.hth"));
    EXPECT_LT(morning.backupFile, afternoon.backupFile);
}

TEST_F(WriteGuardTest, NoWriteWhenTheDeviceCannotBeReadOrKept) {
    cfg.ix_usb = 0;
    // The bus itself pulls the device at a numbered request, so the failure comes from the
    // transfer and not from the folder.
    bus.setFaults({{sim::SimFault::Kind::unplug, 3, false, 0}});
    const DeviceSnapshot gone = snapshotDevice(cfg, transfers, clock, log, dir());
    EXPECT_FALSE(gone.ok());
    EXPECT_TRUE(log.has("konnte nicht gelesen werden; es wurde nichts geschrieben", true))
        << log.all();
    // Not even an empty folder may appear, because the reading comes before any work on files.
    EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(WriteGuardTest, ABackupThatCannotBeWrittenStopsTheWrite) {
    // A plain file stands where a parent folder is needed, so the backup folder below it cannot be
    // made. The device stays readable, which leaves the storing as the step that fails.
    const std::string blocker = (temp.path() / "file").string();
    std::ofstream(blocker, std::ios::binary) << "x";
    const DeviceSnapshot s = snapshotDevice(cfg, transfers, clock, log, blocker + "/backups");
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error.find("nicht gesichert"), std::string::npos) << s.error;
    EXPECT_TRUE(log.has("es wurde nichts geschrieben", true));
}

// Reduces findings to texts such as "Warnung schwelle-hysterese", keeping their order, so that a
// failed comparison prints readable lists.
std::vector<std::string> rules(const std::vector<Finding>& fs) {
    std::vector<std::string> out;
    for (const Finding& f : fs)
        out.push_back(std::string(severityText(f.severity)) + " " + f.rule);
    return out;
}

// The check comes before anything is read from the device: its Fehler in the
// device are asked about (and nothing is touched without a yes), the rest is
// shown with the comparison.
TEST_F(WriteGuardTest, TheChecksFehlerInTheDeviceAreAgreedToBeforeTheDeviceIsWritten) {
    // Slave 1 repeats for itself (a Fehler in Slave 1); the Master's
    // thresholds have no hysteresis (a Warnung).
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + kDevAddrRepeaterLow)] = 1 << 1;
    // The switch-off threshold gets the same value as the default switch-on threshold, which
    // leaves no gap between them and brings up the Warnung.
    cfg.cfgImage[static_cast<std::size_t>(slotAddress(0, 0) + kSlotSchwelleOff)] =
        kDefaultSchwelleOn;
    cfg.recalcTiming(false);
    // Copies the whole configuration block out of the device, so that a declined write can be
    // checked word for word and not just by its result.
    const auto deviceConfig = [this] {
        std::vector<std::uint16_t> words;
        for (std::uint32_t a = 0; a < kBlockSize; ++a)
            words.push_back(deviceWord(protocol::kConfigurationArea + a));
        return words;
    };
    // The cases share one device and must run in this order: the role question of the third case
    // arises only because the second has written Slave 1.
    struct Case {
        const char* name;
        int device;
        // The answer to the question about Fehler only. The Master's case has false here and still
        // succeeds, because that question does not come up for it.
        bool agree;
        std::vector<std::string> events;
        TransferResult result;
        // Null where no particular log line is expected.
        const char* logs;
        std::vector<std::string> shownWithComparison;
    };
    const Case cases[] = {
        {"Slave 1, declined",
         1,
         false,
         {"findings: Slave 1"},
         TransferResult::cancelled,
         "Schreiben abgebrochen: die Prüfung meldet 1 Fehler für das Gerät \"Slave 1\"; das Gerät "
         "bleibt, wie es war",
         {}},
        {"Slave 1, agreed",
         1,
         true,
         {"findings: Slave 1", "compare",
          "confirm: Sollen die Daten von \"Slave1\" auf das Gerät übertragen werden?"},
         TransferResult::success,
         "Die Prüfung meldet 1 Fehler für das Gerät \"Slave 1\"; der Bediener schreibt trotzdem",
         {"Warnung schwelle-hysterese"}},
        // The device holds Slave 1 now: its identity is the first question.
        {"the Master: Fehler elsewhere are only shown",
         0,
         false,
         {"role: Das Gerät enthält bisher \"Slave 1\" einer Anlage ohne Namen (System-ID 0). Soll "
          "es als \"Master\" beschrieben werden?",
          "compare", "confirm: Sollen die Daten von \"Master\" auf das Gerät übertragen werden?"},
         TransferResult::success,
         nullptr,
         {"Fehler repeater-selbst", "Warnung schwelle-hysterese"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cfg.ix_usb = c.device;
        // The dialogs go on recording over several writes, so each case starts with empty lists.
        dialogs.events.clear();
        dialogs.findingsAsked.clear();
        dialogs.shownWithComparison.clear();
        dialogs.agreeDespiteFindings = c.agree;
        const std::vector<std::uint16_t> before = deviceConfig();
        EXPECT_EQ(writeAfterComparison(cfg, transfers, clock, log, dialogs, dir()), c.result);
        settle();  // a written device restarts
        EXPECT_EQ(dialogs.events, c.events);
        // Only the two Slave 1 cases get here. The question carries the Fehler to be agreed to
        // apart from the findings that are merely shown.
        if (!dialogs.findingsAsked.empty()) {
            EXPECT_EQ(rules(dialogs.findingsAsked[0].second.toAgree),
                      std::vector<std::string>{"Fehler repeater-selbst"});
            EXPECT_EQ(rules(dialogs.findingsAsked[0].second.toShow),
                      std::vector<std::string>{"Warnung schwelle-hysterese"});
        }
        // The missing folder proves something only because the declined case runs first, before a
        // write that goes through can leave a copy there.
        if (c.result == TransferResult::cancelled) {
            EXPECT_EQ(deviceConfig(), before) << "the device is left as it was";
            EXPECT_FALSE(std::filesystem::exists(dir())) << "and no copy kept";
        } else {
            // A Fehler already agreed to is not shown a second time: Slave 1 gets the Warnung
            // alone, while the Master gets both findings.
            ASSERT_EQ(dialogs.shownWithComparison.size(), 1u);
            EXPECT_EQ(rules(dialogs.shownWithComparison[0]), c.shownWithComparison);
        }
        if (c.logs) {
            EXPECT_TRUE(log.has(c.logs, true)) << log.all();
        }
    }
}

// Values the device cannot hold: the write of their device is refused before
// the device is even read, agreement or not; another device's write only
// shows them.
TEST_F(WriteGuardTest, ValuesTheDeviceCannotHoldAreRefusedBeforeTheDeviceIsRead) {
    cfg.cfgImage[static_cast<std::size_t>(slotAddress(1, 0) + kSlotSchwelleOn)] = 70000;
    dialogs.agreeDespiteFindings = true;
    const auto deviceConfig = [this] {
        std::vector<std::uint16_t> words;
        for (std::uint32_t a = 0; a < kBlockSize; ++a)
            words.push_back(deviceWord(protocol::kConfigurationArea + a));
        return words;
    };
    const std::vector<std::uint16_t> before = deviceConfig();

    cfg.ix_usb = 1;
    EXPECT_EQ(writeAfterComparison(cfg, transfers, clock, log, dialogs, dir()),
              TransferResult::refused);
    EXPECT_EQ(dialogs.events, std::vector<std::string>{"refused: Slave 1"});
    ASSERT_EQ(dialogs.refusedFor.size(), 1u);
    EXPECT_EQ(rules(dialogs.refusedFor[0].second.blocking),
              std::vector<std::string>{"Fehler zelle-breite"});
    EXPECT_TRUE(transfers.deviceWords().empty()) << "the device was not read";
    EXPECT_EQ(deviceConfig(), before);
    EXPECT_FALSE(std::filesystem::exists(dir())) << "no copy kept";
    EXPECT_TRUE(
        log.has("Schreiben abgelehnt: 1 Zelle enthält einen Wert, den das Gerät \"Slave "
                "1\" nicht speichern kann; das Gerät bleibt, wie es war",
                true))
        << log.all();

    // The Master does not receive Slave 1's part.
    dialogs.events.clear();
    cfg.ix_usb = 0;
    EXPECT_EQ(writeAfterComparison(cfg, transfers, clock, log, dialogs, dir()),
              TransferResult::success);
    settle();
    EXPECT_EQ(dialogs.refusedFor.size(), 1u);
    ASSERT_EQ(dialogs.shownWithComparison.size(), 1u);
    EXPECT_EQ(rules(dialogs.shownWithComparison[0]),
              std::vector<std::string>{"Fehler zelle-breite"});
}

// A device that holds another device is written in its new role only when
// the operator agrees; declined, it stays as it was.
TEST_F(WriteGuardTest, ADeviceOfAnotherRoleIsAskedAboutFirst) {
    // The first write puts Slave 1 on the device, which gives the second one an identity to
    // conflict with.
    cfg.ix_usb = 1;
    ASSERT_EQ(writeAfterComparison(cfg, transfers, clock, log, dialogs, dir()),
              TransferResult::success);
    settle();
    // The second word of the device part holds the number of the device, so it tells which role
    // the device was last written with.
    const std::uint16_t myId = deviceWord(protocol::kConfigurationArea + kDevicePartStart + 1);
    EXPECT_EQ(myId, 1) << "Slave 1 carries its number";
    cfg.ix_usb = 0;
    dialogs.events.clear();
    dialogs.agreeToRoleChange = false;
    EXPECT_EQ(writeAfterComparison(cfg, transfers, clock, log, dialogs, dir()),
              TransferResult::cancelled);
    // The role question is the only event: declining it ends the write before the comparison and
    // the final confirmation.
    EXPECT_EQ(dialogs.events,
              std::vector<std::string>{"role: Das Gerät enthält bisher \"Slave 1\" einer Anlage "
                                       "ohne Namen (System-ID 0). Soll es als \"Master\" "
                                       "beschrieben werden?"});
    EXPECT_TRUE(
        log.has("Schreiben abgebrochen: das Gerät enthält bisher \"Slave 1\" einer Anlage "
                "ohne Namen (System-ID 0) und bleibt, wie es war",
                true))
        << log.all();
    // Still 1, so the Master's data did not reach this word.
    EXPECT_EQ(deviceWord(protocol::kConfigurationArea + kDevicePartStart + 1), myId);
}

// The compare before a write sets what the device holds against what will
// be written, stamps included. Here the device holds a slightly older file:
// what it shows of the device are the device's own words, not values
// recomputed from the tool's other devices, which the device does not hold.
TEST_F(WriteGuardTest, TheCompareShowsWhatTheDeviceHoldsAgainstWhatIsWritten) {
    constexpr std::size_t kCycleCell = 88;  // Funkzyklus-Dauer
    constexpr std::size_t kSlot2Cell = kAddrSlotLengths + 2 * 2;
    constexpr std::size_t kTable1Cell = kAddrPatternStart + kPatternRowSize;  // Slave 1's row
    cfg.addDevice(2);
    cfg.ix_usb = 1;
    const auto setAnalog = [this](const std::vector<std::pair<int, int>>& inputs) {
        for (int d = 0; d < 3; ++d)
            for (int k = 0; k < 4; ++k)
                cfg.cfgImage[static_cast<std::size_t>(slotAddress(d, 0) + kSlotInput(k) + kInTyp)] =
                    0;
        for (const auto& [d, k] : inputs)
            cfg.cfgImage[static_cast<std::size_t>(slotAddress(d, 0) + kSlotInput(k) + kInTyp)] = 1;
        cfg.recalcTiming(false);
        cfg.refreshAllNodes();  // the records read their cells, as after a load
    };
    const auto held = [this](std::size_t a) {
        return static_cast<std::int32_t>(
            deviceWord(protocol::kConfigurationArea + static_cast<std::uint32_t>(a)));
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> olderAnalog;  // device, input
        bool sameCycle;  // the older file's cycle is the one written now
        CivilDate writtenOn;
        const char* stamped;  // the section the stamps make, or nothing
    };
    const Case cases[] = {
        // Slave 2's analog input moved to Slave 1: the cycle stays, but the
        // tool's Slave 2 with the device's Slave 1 would make it shorter.
        {"same cycle", {{2, 0}}, true, {3, 4, 2024}, nullptr},
        {"longer cycle before, written a day later",
         {{2, 0}, {2, 1}},
         false,
         {4, 4, 2024},
         "Beim Schreiben eingetragen (zählen nicht):\n"
         "  Projektinformationen/Datum letzte Programmierung: \"03.04.2024\" -> \"04.04.2024\" "
         "[cells 20: 1027 -> 1028]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.set({3, 4, 2024}, {10, 0, 0});
        setAnalog(c.olderAnalog);
        ASSERT_EQ(transfers.writeConfiguration(), TransferResult::success);
        settle();
        const std::int32_t heldCycle = held(kCycleCell);
        const std::int32_t heldSlot2 = held(kSlot2Cell);
        const std::int32_t heldTable1 = held(kTable1Cell);

        setAnalog({{1, 2}});
        clock.set(c.writtenOn, {11, 0, 0});
        dialogs.comparisons.clear();
        ASSERT_EQ(writeAfterComparison(cfg, transfers, clock, log, dialogs, dir()),
                  TransferResult::success);
        settle();
        ASSERT_EQ(dialogs.comparisons.size(), 1u);
        const std::string& text = dialogs.comparisons[0].second;
        const std::int32_t cycle = cfg.cfgImage[kCycleCell];
        ASSERT_EQ(heldCycle == cycle, c.sameCycle) << heldCycle << " " << cycle;

        const std::string cycleLine =
            "Kommunikation/Funkzyklus-Dauer: \"Gesamtzyklusdauer: " + std::to_string(heldCycle) +
            "\" -> \"Gesamtzyklusdauer: " + std::to_string(cycle) +
            "\" [cells 88: " + std::to_string(heldCycle) + " -> " + std::to_string(cycle) + "]\n";
        if (c.sameCycle)
            EXPECT_EQ(text.find("Funkzyklus-Dauer"), std::string::npos) << text;
        else
            EXPECT_NE(text.find(cycleLine), std::string::npos) << text;
        EXPECT_NE(text.find("Slave 1/Grundmodul/Eingang in3: \"Digitaleingang\" -> "
                            "\"Analogeingang\" [cells 4509 Typ dig/ana: 0 -> 1]\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("  Zeitschlitz Slave 2 [cells 196: " + std::to_string(heldSlot2) +
                            " -> " + std::to_string(cfg.cfgImage[kSlot2Cell]) + "]\n"),
                  std::string::npos)
            << text;
        // The device table as the write sends it, not as the last save left it.
        ASSERT_NE(heldTable1, cfg.cfgImage[kTable1Cell]);
        EXPECT_NE(text.find("  Gerätetabelle Slave 1 [cells 260: " + std::to_string(heldTable1) +
                            " -> " + std::to_string(cfg.cfgImage[kTable1Cell]) + "]\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("weitere Zelle"), std::string::npos) << "every cell is named\n" << text;
        if (c.stamped)
            EXPECT_NE(text.find(c.stamped), std::string::npos) << text;
        else
            EXPECT_EQ(text.find(kStampedCaption), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace zr80
