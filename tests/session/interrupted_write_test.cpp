// A write that breaks off leaves the device half-written: the record says
// so from before the first erase, the device says so when it comes back,
// and the same write run again repairs it without any question of roles.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "device/protocol.h"
#include "model/layout.h"
#include "session/session.h"
#include "sim/emulated_bus.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

using device::TransferResult;
using K = sim::SimFault::Kind;

constexpr const char* kIncomplete =
    "Am USB-Port: \"Slave 1\" dieser Anlage, aber unvollständig beschrieben – bitte erneut "
    "schreiben; es ist das aktuelle Gerät";
constexpr const char* kRoleUnknown =
    "Am USB-Port: ein unvollständig beschriebenes Gerät, dessen Rolle sich nicht mehr erkennen "
    "lässt – bitte erneut schreiben";

// A system of its own (System-ID 42, its own name) kept in a file, and one
// emulated ZR80 that restarts at once.
class WriteRecordTest : public ::testing::Test {
  protected:
    WriteRecordTest() {
        bus.setRestartDelayMs(0);
        session.startUp();
        session.cfg.nodeValues[kNodeSystem].text = "Kläranlage Nord";
        session.cfg.setData(kNodeSystem);
        session.cfg.nodeValues[kNodeSystemId].value = 42;
        session.cfg.setData(kNodeSystemId);
        ports.saveName = file();
        session.files.saveHthFile({});
        EXPECT_EQ(session.files.fileName(), file());
        EXPECT_TRUE(session.findDevice());
    }
    std::string file() const { return temp.file("anlage.hth"); }

    // Takes the bus's removals and arrivals, as the window's loop does.
    void settle() {
        for (int k = 0; k < 100 && bus.waitForEvents(0); ++k) {
            try {
                session.processDeviceEvents();
            } catch (const std::exception&) {
            }
        }
    }
    TransferResult write(int device) {
        session.chooseUsbDevice(device);
        const TransferResult r = session.writeToDevice();
        settle();
        return r;
    }
    // Pulled out just before the `n`th request of the next write's erase
    // and write (1 and 2 erase, 3 to 66 write rows; 67 is the first read of
    // the verify); the 65 requests before them read what the device holds.
    void unplugBeforeFlashRequest(std::uint64_t n) {
        bus.setFaults({{K::unplug, bus.requestCount() + 65 + n, false, 0}});
    }
    // Plugged in again: found, and recognized as the window does.
    void plugBackIn() {
        bus.setFaults({});
        EXPECT_TRUE(bus.plugZr80());
        settle();
        if (!session.deviceOpen()) {
            EXPECT_TRUE(session.findDevice());
        }
        session.recognizePluggedDevice();
    }
    CommissionState state(int device) const {
        const auto row = session.commissionRowOf(device);
        EXPECT_TRUE(row);
        return row ? row->state : CommissionState::offen;
    }
    CommissionRecord onDisk() const {
        std::string error;
        const auto r = readCommissionRecord(file(), error);
        EXPECT_TRUE(r) << error;
        return r ? *r : CommissionRecord{};
    }
    std::vector<std::uint16_t> configurationArea() {
        const auto& flash = bus.device().flash();
        return {flash.begin() + protocol::kConfigurationArea,
                flash.begin() + protocol::kConfigurationArea + protocol::kConfigurationLength};
    }
    std::int32_t& cell(int device) {
        return session.cfg
            .cfgImage[static_cast<std::size_t>(slotAddress(device, 0) + kSlotSchwelleOn)];
    }

    testing_support::TempDir temp;
    sim::EmulatedBus bus;
    testing_support::RecordingPorts ports;
    Session session{ports, ports, ports, &bus};
};

// Interrupted after each erase and each row written, then run again.
class InterruptedWriteSweep : public WriteRecordTest, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedWriteSweep, IsUnvollstaendigUntilThePlainRerunRepairsIt) {
    const int after = GetParam();
    ASSERT_EQ(write(1), TransferResult::success) << ports.all();
    const std::vector<std::uint16_t> before = configurationArea();
    // The file changes for Slave 1 and is written again: it breaks off.
    cell(1) += 1;
    ports.lines.clear();
    unplugBeforeFlashRequest(static_cast<std::uint64_t>(after) + 1);
    const TransferResult broken = write(1);
    EXPECT_EQ(broken, TransferResult::stopped) << ports.all();
    EXPECT_TRUE(session.lastWriteErased());
    EXPECT_FALSE(ports.has("beschrieben", true)) << ports.all();
    EXPECT_NE(configurationArea(), before) << "the write had begun";
    EXPECT_EQ(state(1), CommissionState::unvollstaendig);
    EXPECT_EQ(state(0), CommissionState::offen);
    ASSERT_NE(onDisk().find(1), nullptr);
    EXPECT_FALSE(onDisk().find(1)->writeStartedAt.empty());

    // Back on the port it is named half-written, never whole.
    ports.lines.clear();
    plugBackIn();
    EXPECT_FALSE(ports.has("dieser Anlage; es ist das aktuelle Gerät")) << ports.all();
    EXPECT_FALSE(ports.has("nicht aus dieser Anlage")) << ports.all();
    if (after == 2) {
        // Both pages erased: an erased device, of no system.
        EXPECT_FALSE(ports.has("Am USB-Port")) << ports.all();
    } else {
        EXPECT_TRUE(ports.has(kIncomplete, true) || ports.has(kRoleUnknown, true)) << ports.all();
    }

    // The same write again: no question of roles, whole and verified.
    ports.agreeToRoleChange = false;
    ports.events.clear();
    ports.comparisons.clear();
    ASSERT_EQ(write(1), TransferResult::success) << ports.all();
    for (const std::string& e : ports.events)
        EXPECT_EQ(e.rfind("role: ", 0), std::string::npos) << e;
    // What a broken area holds is no set of settings to compare with; after
    // the last row the area is whole, only its verify is missing.
    ASSERT_EQ(ports.comparisons.size(), 1u);
    const auto& [question, shown] = ports.comparisons.front();
    if (after == 66) {
        EXPECT_EQ(question, "Diese Einstellungen ändern sich im Gerät \"Slave 1\":");
        EXPECT_EQ(shown, "") << "it holds what is written";
    } else {
        EXPECT_EQ(shown, "-");
        EXPECT_NE(question.find(after == 2 ? "keine Konfiguration" : "unvollständig beschrieben"),
                  std::string::npos)
            << question;
    }
    EXPECT_EQ(state(1), CommissionState::geschrieben);
    EXPECT_TRUE(onDisk().find(1)->writeStartedAt.empty());
    cell(1) -= 1;
    EXPECT_EQ(state(1), CommissionState::veraltet) << "it holds the changed file";
}

INSTANTIATE_TEST_SUITE_P(AfterEachEraseAndRow, InterruptedWriteSweep, ::testing::Range(1, 67),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return p.param <= 2 ? "erase" + std::to_string(p.param)
                                                 : "row" + std::to_string(p.param - 2);
                         });

// The plug-in recognition on the smallest fixture: a device of this system
// that a write left half-done in its own part.
TEST_F(WriteRecordTest, AHalfWrittenDeviceIsNamedAsSuchOnArrival) {
    ASSERT_EQ(write(1), TransferResult::success);
    // Broken off in Slave 1's own part (0x12B40, as in the field).
    for (std::uint32_t a = 0x12B40; a < protocol::kConfigurationArea + 2048; ++a)
        bus.device().setFlashWord(a, a % 2 ? protocol::kErasedOdd : protocol::kErasedEven);
    session.chooseUsbDevice(0);
    bus.unplugZr80();
    settle();
    ports.lines.clear();
    plugBackIn();
    EXPECT_TRUE(ports.has(kIncomplete, true)) << ports.all();
    EXPECT_EQ(session.cfg.ix_usb, 1) << "it is the current device";
}

// The role guard takes a damaged area as erased only when its System-ID
// and system name are each erased or this system's: one that still names
// another system is that system's device, and its question stays.
TEST_F(WriteRecordTest, ADamagedAreaThatNamesAnotherSystemIsStillAskedAbout) {
    ASSERT_EQ(write(1), TransferResult::success);
    const std::vector<std::uint16_t> written = configurationArea();
    const std::uint32_t id = protocol::kConfigurationArea + kAddrSystemId;
    const std::uint32_t name = protocol::kConfigurationArea + kSystemNameAddr;
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> words;
        const char* asks;  // nothing: no question
    };
    const Case cases[] = {
        {"this system's, its own part half written", {}, nullptr},
        {"its System-ID erased", {{id, protocol::kErasedOdd}}, nullptr},
        {"another System-ID",
         {{id, 17}},
         "role: Das Gerät enthält bisher \"Slave 1\" der Anlage \"Kläranlage Nord\" "
         "(System-ID 17)"},
        {"another name", {{name, 0x5858}}, "role: Das Gerät enthält bisher \"Slave 1\" der Anlage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::uint32_t a = 0; a < written.size(); ++a)
            bus.device().setFlashWord(protocol::kConfigurationArea + a, written[a]);
        for (std::uint32_t a = 0x12B40; a < protocol::kConfigurationArea + 2048; ++a)
            bus.device().setFlashWord(a, a % 2 ? protocol::kErasedOdd : protocol::kErasedEven);
        for (const auto& [address, value] : c.words)
            bus.device().setFlashWord(address, value);
        ports.events.clear();
        ports.agreeToRoleChange = false;
        const TransferResult r = write(1);
        std::string asked;
        for (const std::string& e : ports.events)
            if (e.rfind("role: ", 0) == 0) asked = e;
        if (c.asks) {
            EXPECT_EQ(r, TransferResult::cancelled);
            EXPECT_EQ(asked.rfind(c.asks, 0), 0u) << asked;
        } else {
            EXPECT_EQ(r, TransferResult::success) << ports.all();
            EXPECT_EQ(asked, "");
        }
    }
}

// A role change that breaks off: the new role is unvollständig, the old one
// open. A write that stops before its first erase notes nothing.
TEST_F(WriteRecordTest, ARoleChangeThatBreaksOffAndStopsBeforeTheFirstErase) {
    session.cfg.addDevice(2);
    ASSERT_EQ(write(1), TransferResult::success) << ports.all();
    const std::string recorded = commissionRecordText(onDisk());
    const std::vector<std::uint16_t> slave1 = configurationArea();

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<TransferResult> expected;  // nothing: the first erase throws
        const char* says;
    };
    const std::string folder = temp.file("backups-is-a-file");
    ASSERT_EQ(writeFileAtomically(folder, "x"), "");
    const Case cases[] = {
        {"gone at the first erase", [&] { unplugBeforeFlashRequest(1); }, std::nullopt,
         "es wurde nichts gelöscht und nichts geschrieben"},
        {"the backup cannot be kept", [&] { session.setBackupDirectory(folder + "/backups"); },
         TransferResult::refused, "nicht gesichert werden"},
        {"gone while what it holds is read",
         [&] {
             bus.setFaults({{K::unplug, bus.requestCount() + 10, false, 0}});
         },
         TransferResult::stopped, "konnte nicht gelesen werden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ports.lines.clear();
        c.arrange();
        session.chooseUsbDevice(2);
        try {
            EXPECT_EQ(session.writeToDevice(), c.expected);
            EXPECT_TRUE(c.expected.has_value());
        } catch (const std::exception& e) {
            EXPECT_FALSE(c.expected.has_value()) << e.what();
        }
        settle();
        EXPECT_TRUE(ports.has(c.says, true)) << ports.all();
        EXPECT_FALSE(session.lastWriteErased());
        EXPECT_EQ(commissionRecordText(onDisk()), recorded);
        EXPECT_EQ(state(1), CommissionState::geschrieben);
        EXPECT_EQ(state(2), CommissionState::offen);
        EXPECT_FALSE(ports.has("gilt wieder als offen")) << ports.all();
        session.setBackupDirectory(std::nullopt);
        bus.setFaults({});
        if (!bus.zr80Present()) bus.plugZr80();
        settle();
        if (!session.deviceOpen()) {
            ASSERT_TRUE(session.findDevice());
        }
        EXPECT_EQ(configurationArea(), slave1) << "the device is as it was";
    }

    // Now it breaks off in the middle of the rows.
    ports.lines.clear();
    unplugBeforeFlashRequest(20);
    EXPECT_EQ(write(2), TransferResult::stopped);
    EXPECT_TRUE(
        ports.has("Inbetriebnahme: \"Slave 1\" gilt wieder als offen; das Gerät, das es "
                  "enthielt, ist jetzt \"Slave 2\"",
                  false))
        << ports.all();
    EXPECT_EQ(state(2), CommissionState::unvollstaendig);
    EXPECT_EQ(state(1), CommissionState::offen);
    EXPECT_EQ(onDisk().find(1), nullptr);
    plugBackIn();
    ports.agreeToRoleChange = false;
    ASSERT_EQ(write(2), TransferResult::success) << ports.all();
    EXPECT_EQ(state(2), CommissionState::geschrieben);
    EXPECT_EQ(state(1), CommissionState::offen);
}

// The start must be on disk before anything is erased: a record that cannot
// take it stops the write with the device untouched.
TEST_F(WriteRecordTest, AStartThatCannotBeNotedErasesNothing) {
    ASSERT_EQ(write(0), TransferResult::success);
    const std::vector<std::uint16_t> master = configurationArea();
    // The file's folder is gone and a file stands in its place: the record
    // reads as empty and cannot be written.
    std::filesystem::remove_all(temp.path());
    ASSERT_EQ(writeFileAtomically(temp.path().string(), "x"), "");
    cell(0) += 1;
    ports.lines.clear();
    EXPECT_EQ(write(0), TransferResult::refused);
    EXPECT_TRUE(
        ports.has("!!! Der Beginn des Schreibens lässt sich nicht in der "
                  "Inbetriebnahme-Datei festhalten; es wurde nichts geschrieben, das "
                  "Gerät ist unverändert.",
                  true))
        << ports.all();
    EXPECT_FALSE(session.lastWriteErased());
    EXPECT_EQ(configurationArea(), master);
    EXPECT_EQ(state(0), CommissionState::veraltet) << "as before the write";
    std::filesystem::remove(temp.path());
    std::filesystem::create_directories(temp.path());
}

}  // namespace
}  // namespace zr80
