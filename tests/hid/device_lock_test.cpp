// Exclusive use of a device between programs: the record lock, seen from a
// second process, and the busy error that names the holder.

#include "hid/device_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "hid/hid_bus.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

using testing_support::LockHolder;
using testing_support::LockProbe;
using testing_support::probeFromAnotherProcess;
using Outcome = LockProbe::Outcome;

class DeviceLockTest : public ::testing::Test {
  protected:
    DeviceLockTest() { std::ofstream(path) << "node"; }

    testing_support::TempDir temp;
    const std::string path = temp.file("hidraw-standin");
};

TEST(HidDeviceBusy, SaysWhoHoldsTheDeviceAsABusyError) {
    struct Case {
        int pid;
        const char* text;
    };
    const Case cases[] = {
        {4711, "Das Gerät wird bereits von einem anderen Programm benutzt (PID 4711)"},
        {0, "Das Gerät wird bereits von einem anderen Programm benutzt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(deviceBusyText(c.pid), c.text);
        const HidDeviceBusy busy(c.pid, "/dev/hidraw3");
        EXPECT_STREQ(busy.what(), c.text);
        EXPECT_EQ(busy.holderPid(), c.pid);
        EXPECT_EQ(busy.code(), std::errc::device_or_resource_busy);
        // Caught as what every open() failure is.
        const std::system_error& asSystemError = busy;
        EXPECT_STREQ(asSystemError.what(), c.text);
    }
}

TEST_F(DeviceLockTest, AnotherProgramIsRefusedWithTheHoldersPidUntilItEnds) {
    LockHolder other(path);
    ASSERT_TRUE(other.holding());
    const pid_t holder = other.pid();
    try {
        DeviceLock::acquire(path);
        FAIL() << "the lock of another program was taken";
    } catch (const HidDeviceBusy& e) {
        EXPECT_EQ(e.holderPid(), holder);
        EXPECT_EQ(std::string(e.what()), deviceBusyText(holder));
    }

    other.release();
    DeviceLock lock = DeviceLock::acquire(path);
    EXPECT_TRUE(lock.held());
}

TEST_F(DeviceLockTest, HeldUntilReleasedOrDestroyedAndMovedWithItsOwner) {
    const pid_t self = ::getpid();
    DeviceLock first = DeviceLock::acquire(path);
    LockProbe seen = probeFromAnotherProcess(path);
    EXPECT_EQ(seen.outcome, Outcome::busy);
    EXPECT_EQ(seen.holderPid, self);

    DeviceLock moved = std::move(first);
    EXPECT_FALSE(first.held());  // moved from on purpose
    EXPECT_TRUE(moved.held());
    EXPECT_EQ(probeFromAnotherProcess(path).outcome, Outcome::busy)
        << "the move hands the lock on without letting go";

    moved.release();
    EXPECT_FALSE(moved.held());
    EXPECT_EQ(probeFromAnotherProcess(path).outcome, Outcome::acquired);

    {
        // The same program takes it again after letting it go.
        DeviceLock again = DeviceLock::acquire(path);
        seen = probeFromAnotherProcess(path);
        EXPECT_EQ(seen.outcome, Outcome::busy);
        EXPECT_EQ(seen.holderPid, self);

        DeviceLock assigned;
        assigned = std::move(again);
        EXPECT_EQ(probeFromAnotherProcess(path).outcome, Outcome::busy);
    }
    EXPECT_EQ(probeFromAnotherProcess(path).outcome, Outcome::acquired) << "destruction lets go";
}

TEST_F(DeviceLockTest, AFileThatCannotBeOpenedForWritingFailsWithTheSystemsError) {
    struct Case {
        std::string path;
        std::errc error;
    };
    const Case cases[] = {
        {temp.file("missing"), std::errc::no_such_file_or_directory},
        {temp.path().string(), std::errc::is_a_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            DeviceLock::acquire(c.path);
            ADD_FAILURE() << "locked";
        } catch (const HidDeviceBusy&) {
            ADD_FAILURE() << "reported as busy";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), c.error);
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(temp.file("missing"))) << "nothing is created";
}

}  // namespace
}  // namespace zr80
