// The lock against suspending around the sequences that write a device's
// flash: taken when a configuration write or a firmware update starts,
// held while any of its requests go out, released however it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/transfers.h"
#include "support/emulated_device.h"
#include "support/recording_inhibitor.h"

namespace zr80::device {
namespace {

using namespace protocol;
using namespace std::chrono_literals;
using K = sim::SimFault::Kind;

const std::vector<std::string> kWriteLocked{std::string("inhibit: ") + kInhibitConfigurationWrite,
                                            "release"};
const std::vector<std::string> kUpdateLocked{std::string("inhibit: ") + kInhibitFirmwareUpdate,
                                             "release"};

sim::SimFault fault(K kind, std::uint64_t n, bool onward = false) {
    return {kind, n, onward, 0};
}

FirmwareToWrite firmware(int code = kKindBase) {
    FirmwareToWrite f;
    f.words.assign(kFlashSize, 0);
    for (std::uint32_t a = 0x0400; a <= 0x07FF; ++a)
        f.words[a] = static_cast<std::uint16_t>(a % 2 ? (a * 7) & 0xFF : a * 5 + 1);
    f.imageBottom = 0x0400;
    f.imageTop = 0x07FF;
    f.hhxDeviceCode = code;
    return f;
}

class SuspendLockTest : public testing_support::EmulatedDeviceTest {
  protected:
    SuspendLockTest() {
        transfers.setSuspendInhibitor(&inhibitor);
        connection.hid().setTrace([this](char direction, const std::uint8_t*, std::size_t) {
            if (direction == '>') sent.push_back({inhibitor.held(), transfers.running()});
        });
        connect();
        sent.clear();
    }

    // Every request went out with one lock held exactly while a sequence
    // ran, and the sequence sent some; none is held now.
    void expectHeldExactlyWhileRunning() {
        int locked = 0;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].held, sent[i].running ? 1 : 0) << "request " << i;
            locked += sent[i].held;
        }
        EXPECT_GT(locked, 0) << "no request went out under the lock";
        EXPECT_EQ(inhibitor.held(), 0);
        EXPECT_FALSE(transfers.running());
    }

    struct Request {
        int held;      // locks held as it went out
        bool running;  // a sequence was running
    };
    std::vector<Request> sent;
    testing_support::RecordingSuspendInhibitor inhibitor;
};

// After the system read at connection, the write's requests are: erase 2-3,
// write 4-67, verify 68-132, switch back 133.
struct WriteEnd {
    const char* name;
    std::vector<sim::SimFault> faults;
    int stopsFrom10th;  // stop requests from the 10th request on (Ctrl+C)
    TransferResult result;
    friend void PrintTo(const WriteEnd& c, std::ostream* out) { *out << c.name; }
};

class ConfigurationWriteEnds : public SuspendLockTest,
                               public ::testing::WithParamInterface<WriteEnd> {};

TEST_P(ConfigurationWriteEnds, HoldTheLockWhileWritingAndReleaseIt) {
    const WriteEnd& c = GetParam();
    bus.setFaults(c.faults);
    int asked = 0;
    if (c.stopsFrom10th)
        transfers.setStopRequests([&] { return ++asked >= 10 ? c.stopsFrom10th : 0; });
    EXPECT_EQ(transfers.writeConfiguration(), c.result);
    EXPECT_EQ(inhibitor.events(), kWriteLocked);
    settle();
    expectHeldExactlyWhileRunning();
    EXPECT_EQ(inhibitor.events(), kWriteLocked) << "the restart takes no lock";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationWriteEnds,
    ::testing::Values(
        WriteEnd{"verified", {}, 0, TransferResult::success},
        WriteEnd{
            "verifyFails", {{K::stuckBits, 0, false, 0x12821}}, 0, TransferResult::verifyFailed},
        WriteEnd{"noAnswerWhileErasing", {fault(K::drop, 3)}, 0, TransferResult::stopped},
        WriteEnd{"unpluggedWhileWriting", {fault(K::unplug, 40)}, 0, TransferResult::stopped},
        WriteEnd{"badAnswersWhileVerifying",
                 {fault(K::badCounter, 70, true)},
                 0,
                 TransferResult::stopped},
        WriteEnd{"unpluggedAtTheSwitchBack", {fault(K::unplug, 133)}, 0, TransferResult::success},
        WriteEnd{"stoppedTwice", {}, 2, TransferResult::interrupted}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SuspendLockTest, AWriteWhoseFirstRequestFailsReleasesTheLock) {
    bus.setFaults({fault(K::unplug, 2)});
    EXPECT_ANY_THROW(transfers.writeConfiguration());
    EXPECT_EQ(inhibitor.events(), kWriteLocked);
    EXPECT_EQ(inhibitor.held(), 0);
    EXPECT_FALSE(transfers.running());
}

// Requests after the connection's system read: switch 2, the boot loader's
// system read 3, erase 4, write 5-36, verify 37-68, switch back 69.
struct UpdateEnd {
    const char* name;
    std::vector<sim::SimFault> faults;
    int stopsFrom20th;
    TransferResult result;
    friend void PrintTo(const UpdateEnd& c, std::ostream* out) { *out << c.name; }
};

class FirmwareUpdateEnds : public SuspendLockTest,
                           public ::testing::WithParamInterface<UpdateEnd> {};

TEST_P(FirmwareUpdateEnds, HoldTheLockUntilTheUpdateEndsAndReleaseIt) {
    const UpdateEnd& c = GetParam();
    bus.setFaults(c.faults);
    int asked = 0;
    if (c.stopsFrom20th)
        transfers.setStopRequests([&] { return ++asked >= 20 ? c.stopsFrom20th : 0; });
    EXPECT_EQ(runFirmwareUpdate(transfers, connection, firmware(), 150ms), c.result);
    EXPECT_EQ(inhibitor.events(), kUpdateLocked);
    settle();
    expectHeldExactlyWhileRunning();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareUpdateEnds,
    ::testing::Values(
        UpdateEnd{"backInTheApplication", {}, 0, TransferResult::success},
        UpdateEnd{
            "verifyFails", {{K::stuckBits, 0, false, 0x0601}}, 0, TransferResult::verifyFailed},
        UpdateEnd{"bootLoaderNeverComes", {{K::noReturn, 0, false, 0}}, 0, TransferResult::stopped},
        UpdateEnd{"unpluggedWhileWriting", {fault(K::unplug, 20)}, 0, TransferResult::stopped},
        UpdateEnd{
            "applicationNeverComes", {fault(K::unplug, 69)}, 0, TransferResult::applicationMissing},
        UpdateEnd{"stopped", {}, 1, TransferResult::interrupted}),
    [](const auto& p) { return std::string(p.param.name); });

// Another device reporting its boot loader ends the update unerased: the
// lock goes with it. A second start meanwhile is refused and leaves the
// running update's lock alone.
TEST_F(SuspendLockTest, AnUpdateRefusedOnTheWayReleasesItsLockOnce) {
    transfers.startFirmwareUpdate(firmware());
    ASSERT_TRUE(transfers.waitingForBootloader());
    EXPECT_EQ(inhibitor.held(), 1);
    transfers.startFirmwareUpdate(firmware());
    EXPECT_EQ(transfers.lastResult(), TransferResult::refused);
    EXPECT_EQ(transfers.writeConfiguration(), TransferResult::refused);
    EXPECT_EQ(inhibitor.held(), 1);
    bus.device().settings().kind = kKindExtension;
    settle();
    EXPECT_EQ(inhibitor.events(), kUpdateLocked);
    expectHeldExactlyWhileRunning();
}

// A transfer that asks for no lock never holds one: reading, a write the
// operator declines or that is refused, an update for another kind.
TEST_F(SuspendLockTest, WhatWritesNothingTakesNoLock) {
    const std::vector<std::pair<const char*, std::function<TransferResult()>>> cases{
        {"read", [&] { return transfers.readConfiguration(); }},
        {"write declined",
         [&] {
             dialogs.answer = false;
             return transfers.writeConfiguration();
         }},
        {"write for a device the system lacks",
         [&] {
             cfg.ix_usb = 5;
             return transfers.writeConfiguration();
         }},
        {"update for another kind",
         [&] { return runFirmwareUpdate(transfers, connection, firmware(kKindExtension), 300ms); }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        run();
        EXPECT_TRUE(inhibitor.events().empty());
        dialogs.answer = true;
        cfg.ix_usb = 0;
    }
}

}  // namespace
}  // namespace zr80::device
