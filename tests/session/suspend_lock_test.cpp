// The session hands its lock against suspending to the transfers: a write
// holds it for the flash and not for the read of the backup before, an
// update from the switch to the boot loader until the application is back,
// and a session that goes in the middle of an update takes its lock along.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "device/message.h"
#include "device/protocol.h"
#include "session/session.h"
#include "sim/emulated_bus.h"
#include "support/recording_inhibitor.h"
#include "support/recording_ports.h"

namespace zr80 {
namespace {

using namespace protocol;

class SessionSuspendLock : public ::testing::Test {
  protected:
    SessionSuspendLock() {
        bus.setRestartDelayMs(0);
        session->setSuspendInhibitor(&inhibitor);
        session->setReportTrace([this](char direction, const std::uint8_t* r, std::size_t n) {
            if (direction != '>' || n != kReportSize) return;
            device::Report report{};
            std::copy(r, r + n, report.begin());
            device::Message m = device::fromReport(report);
            device::scramble(m);
            sent.push_back({m[kPosCommand], inhibitor.held()});
        });
        session->newFile();
        EXPECT_TRUE(session->findDevice());
        sent.clear();
    }
    // The locks held as requests of `command` went out.
    std::vector<int> heldAt(std::uint8_t command) const {
        std::vector<int> out;
        for (const Sent& s : sent)
            if (s.command == command) out.push_back(s.held);
        return out;
    }
    struct Sent {
        std::uint8_t command;
        int held;
    };
    std::vector<Sent> sent;
    testing_support::RecordingSuspendInhibitor inhibitor;
    sim::EmulatedBus bus;
    testing_support::RecordingPorts ports;
    std::unique_ptr<Session> session = std::make_unique<Session>(ports, ports, ports, &bus);
    const std::string hhx = std::string(ZR80_SOURCE_DIR) + "/fuzz/corpus/hhx/tiny.hhx";
};

TEST_F(SessionSuspendLock, AWriteHoldsTheLockForTheFlashNotForTheReadBefore) {
    ASSERT_EQ(session->writeToDevice(), device::TransferResult::success) << ports.all();
    const std::vector<int> reads = heldAt(kCmdReadFlashBlock);
    ASSERT_EQ(reads.size(), 65u + 65u) << "the backup's read, then the verify";
    EXPECT_EQ(std::vector<int>(reads.begin(), reads.begin() + 65), std::vector<int>(65, 0));
    EXPECT_EQ(std::vector<int>(reads.begin() + 65, reads.end()), std::vector<int>(65, 1));
    EXPECT_EQ(heldAt(kCmdClearPage), std::vector<int>(2, 1));
    EXPECT_EQ(heldAt(kCmdWriteRow), std::vector<int>(64, 1));
    EXPECT_EQ(heldAt(kCmdSwitchApp), std::vector<int>{1});
    EXPECT_EQ(inhibitor.held(), 0);
    EXPECT_EQ(inhibitor.events(),
              (std::vector<std::string>{"inhibit: Konfiguration wird geschrieben", "release"}));
}

TEST_F(SessionSuspendLock, AnUpdateHoldsTheLockFromTheSwitchUntilTheApplicationIsBack) {
    ASSERT_TRUE(session->firmware().loadHhxFile(hhx)) << ports.all();
    const FirmwareUpdateRun run = session->updateFirmware();
    ASSERT_TRUE(run.agreed) << ports.all();
    EXPECT_EQ(run.result, device::TransferResult::success) << ports.all();
    EXPECT_EQ(heldAt(kCmdSwitchBoot), std::vector<int>{1});
    EXPECT_FALSE(heldAt(kCmdWriteRow).empty());
    for (const Sent& s : sent)
        EXPECT_EQ(s.held, 1) << "command " << int{s.command};
    EXPECT_EQ(inhibitor.held(), 0);
    EXPECT_EQ(inhibitor.events(),
              (std::vector<std::string>{"inhibit: Firmware-Update läuft", "release"}));
}

TEST_F(SessionSuspendLock, ASessionThatGoesDuringAnUpdateReleasesTheLock) {
    ASSERT_TRUE(session->firmware().loadHhxFile(hhx));
    // The window's start: the update goes on with the device's arrivals,
    // which nobody takes here.
    session->startFirmwareUpdate();
    ASSERT_TRUE(session->awaitingBootLoader()) << ports.all();
    EXPECT_EQ(inhibitor.held(), 1);
    session.reset();
    EXPECT_EQ(inhibitor.held(), 0);
    EXPECT_EQ(inhibitor.events(),
              (std::vector<std::string>{"inhibit: Firmware-Update läuft", "release"}));
}

}  // namespace
}  // namespace zr80
