// "read" in a session: what the device holds decides where its configuration
// goes, the operator is asked when it is not the device chosen, and what a
// read takes is one step that undo takes back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device/protocol.h"
#include "device/transfer_machine.h"
#include "model/layout.h"
#include "session/session.h"
#include "sim/emulated_bus.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

using device::TransferResult;
using protocol::kConfigurationArea;

// A cell that no node shows: the device and the tool may hold different
// values there without the tree taking notice.
constexpr std::int32_t kMarkCell = 2000;
constexpr std::int32_t kMark = 4242;

class ReadPlacementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bus.setRestartDelayMs(0);
        session.startUp();
        // The example system: the Master and Slaves 1 to 4 of "Wasserwerk
        // Talheim", System-ID 17; a copy, beside which the writes keep their
        // record.
        std::filesystem::copy_file(
            std::string(ZR80_SOURCE_DIR) + "/docs/examples/beispielanlage.hth", system);
        ports.openName = system;
        session.loadFile();
        ASSERT_EQ(session.cfg.anzahlGeraete, 5);
        ASSERT_TRUE(session.findDevice());
    }
    // Writes device `d` of the system into the device; the Master stays the
    // device chosen for USB.
    void deviceHolds(int d) {
        session.chooseUsbDevice(d);
        ASSERT_EQ(session.writeToDevice(), TransferResult::success) << ports.all();
        settle();
        session.chooseUsbDevice(0);
    }
    void settle() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (bus.waitForEvents(0) && std::chrono::steady_clock::now() < giveUp)
            session.processDeviceEvents();
    }
    void setDeviceWord(std::int32_t cell, std::uint16_t value) {
        bus.device().setFlashWord(kConfigurationArea + static_cast<std::uint32_t>(cell), value);
    }
    std::int32_t markOf(int block) const {
        return session.cfg.cfgImage[static_cast<std::size_t>(block * kBlockSize + kMarkCell)];
    }

    testing_support::TempDir temp;
    const std::string system = temp.file("anlage.hth");
    sim::EmulatedBus bus;
    testing_support::RecordingPorts ports;
    Session session{ports, ports, ports, &bus};
};

// The device number the base module keeps, in the configuration area.
constexpr std::int32_t kMyIdCell = slotAddress(0, 0) + kSlotMyID - deviceBase(0);

const std::string kAskRead =
    "confirm: Soll das Gerät ausgelesen und die Daten für den \"Master\" übernommen werden?";

TEST_F(ReadPlacementTest, WhatTheDeviceHoldsDecidesWhereTheReadGoes) {
    struct Case {
        const char* name;
        std::function<void()> holds;  // prepares the device
        bool agree;                   // to each question after the read
        TransferResult result;
        std::vector<std::string> asked;  // after the read's own question
        int takenInto;                   // the device block that took it; -1: none
        int usbAfter;
    };
    const auto slave3 = [this] { deviceHolds(3); };
    const auto otherSystem = [this] {
        deviceHolds(3);
        setDeviceWord(kAddrSystemId, 5);
    };
    const auto lackedDevice = [this] {
        deviceHolds(3);
        setDeviceWord(kMyIdCell, 7);
    };
    const auto erased = [this] {
        for (std::uint32_t i = 0; i < protocol::kConfigurationLength; ++i)
            setDeviceWord(static_cast<std::int32_t>(i),
                          device::erasedValue(kConfigurationArea + i));
    };
    const std::string ownRole =
        "read role: Das Gerät enthält \"Slave 3\" dieser Anlage, nicht \"Master\". Als \"Slave "
        "3\" übernehmen?";
    const std::string another =
        "read role: Das Gerät enthält \"Slave 3\" der Anlage \"Wasserwerk Talheim\" (System-ID "
        "5). Trotzdem als \"Master\" übernehmen?";
    const std::string lacked =
        "read role: Das Gerät enthält \"Slave 7\" dieser Anlage, ein Gerät, das die Anlage "
        "nicht mehr hat. Trotzdem als \"Master\" übernehmen?";
    const std::string unknown =
        "read role: Das Gerät enthält keine Konfiguration, die sich einem Gerät zuordnen lässt. "
        "Trotzdem als \"Master\" übernehmen?";
    const Case cases[] = {
        {"the Master, as chosen",
         [this] { deviceHolds(0); },
         false,
         TransferResult::success,
         {},
         0,
         0},
        {"Slave 3, Ja", slave3, true, TransferResult::success, {ownRole}, 3, 3},
        {"Slave 3, Nein", slave3, false, TransferResult::cancelled, {ownRole}, -1, 0},
        {"another system, Ja", otherSystem, true, TransferResult::success, {another}, 0, 0},
        {"another system, Nein", otherSystem, false, TransferResult::cancelled, {another}, -1, 0},
        {"a device the system lacks, Ja",
         lackedDevice,
         true,
         TransferResult::success,
         {lacked},
         0,
         0},
        {"a device the system lacks, Nein",
         lackedDevice,
         false,
         TransferResult::cancelled,
         {lacked},
         -1,
         0},
        // Damaged as a whole: that question comes first; agreed, the data
        // still make no configuration.
        {"erased, Ja", erased, true, TransferResult::stopped, {unknown}, -1, 0},
        {"erased, Nein", erased, false, TransferResult::refused, {}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ports.openName = system;
        ports.saveAnswer = SaveAnswer::no;
        session.loadFile();
        c.holds();
        // The tool marks a cell of every block the device does not hold so.
        for (int block = 0; block <= session.cfg.anzahlGeraete; ++block)
            session.cfg.cfgImage[static_cast<std::size_t>(block * kBlockSize + kMarkCell)] = kMark;
        const std::vector<std::int32_t> before = session.cfg.cfgImage;
        const bool modifiedBefore = session.history.modified();
        const std::size_t stepsBefore = session.history.size();
        ports.events.clear();
        ports.agreeToReadRole = c.agree;
        ports.answerCaution = c.agree;
        ports.lines.clear();

        EXPECT_EQ(session.readFromDevice(), c.result) << ports.all();
        std::vector<std::string> asked{kAskRead};
        asked.insert(asked.end(), c.asked.begin(), c.asked.end());
        EXPECT_EQ(ports.events, asked);
        EXPECT_EQ(session.cfg.ix_usb, c.usbAfter);
        for (int d = 0; d < session.cfg.anzahlGeraete; ++d)
            EXPECT_EQ(markOf(d + 1), d == c.takenInto ? 0 : kMark) << "block of device " << d;
        if (c.takenInto < 0) {
            EXPECT_EQ(session.cfg.cfgImage, before) << "nothing taken";
            EXPECT_EQ(session.history.size(), stepsBefore) << "no step";
            EXPECT_EQ(session.history.modified(), modifiedBefore);
            continue;
        }
        EXPECT_EQ(markOf(0), 0) << "the transfer block takes it too";
        EXPECT_EQ(ports.has("\"Slave 3\" ist jetzt das aktuelle Gerät", false), c.usbAfter == 3);
        // One step, which undo takes back to the configuration before the read.
        EXPECT_TRUE(session.history.modified());
        ASSERT_EQ(session.history.size(), stepsBefore + 1);
        EXPECT_EQ(session.history.undoName(),
                  "Gerät auslesen: \"" + deviceNumberCaption(c.takenInto) + "\"");
        ASSERT_TRUE(session.history.undo());
        EXPECT_EQ(session.cfg.cfgImage, before);
        EXPECT_EQ(session.cfg.anzahlGeraete, 5);
        ASSERT_TRUE(session.history.redo());
        EXPECT_EQ(markOf(c.takenInto + 1), 0);
    }
}

// Declined, the log says what the device held and that nothing was taken;
// taken anyway, it says so too.
TEST_F(ReadPlacementTest, TheLogSaysWhatTheDeviceHeldAndWhatBecameOfIt) {
    deviceHolds(3);
    ports.agreeToReadRole = false;
    EXPECT_EQ(session.readFromDevice(), TransferResult::cancelled);
    EXPECT_TRUE(
        ports.has("Auslesen abgebrochen: das Gerät enthält \"Slave 3\" dieser Anlage; es "
                  "wurde nichts übernommen, die Konfiguration im Programm bleibt, wie sie "
                  "war",
                  true))
        << ports.all();

    setDeviceWord(kAddrSystemId, 5);
    ports.agreeToReadRole = true;
    EXPECT_EQ(session.readFromDevice(), TransferResult::success);
    EXPECT_TRUE(
        ports.has("Das Gerät enthält \"Slave 3\" der Anlage \"Wasserwerk Talheim\" "
                  "(System-ID 5); die Daten werden trotzdem als \"Master\" übernommen",
                  true))
        << ports.all();
    EXPECT_TRUE(
        ports.has("die Daten wurden ausgelesen und als Konfiguration für Gerät \"Master\" "
                  "übernommen",
                  true));
}

}  // namespace
}  // namespace zr80
