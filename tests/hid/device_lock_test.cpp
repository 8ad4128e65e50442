// Exclusive use of a device between programs: the lock, seen from a second
// process, and the busy error that names the holder.

#include "hid/device_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "hid/hid_bus.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zr80 {
namespace {

using testing_support::LockHolder;
using testing_support::LockProbe;
using testing_support::probeFromAnotherProcess;
using Outcome = LockProbe::Outcome;

#ifdef _WIN32
// Both variants return int, the type in which the tests pass process ids to seenHolderPid().
int currentPid() {
    return static_cast<int>(::GetCurrentProcessId());
}
#else
int currentPid() {
    return static_cast<int>(::getpid());
}
#endif

// Gives each test a fresh folder with a small file in place of a device node. The member temp must
// stay declared before path, which is built from it; the constructor body then runs with both
// ready and closes the file again before a test locks it.
class DeviceLockTest : public ::testing::Test {
  protected:
    DeviceLockTest() { std::ofstream(path, std::ios::binary) << "node"; }

    testing_support::TempDir temp;
    const std::string path = temp.file("hidraw-standin");
};

TEST(HidDeviceBusy, SaysWhoHoldsTheDeviceAsABusyError) {
    struct Case {
        int pid;
        const char* text;
    };
    // A pid of 0 stands for a holder that is not known, and the text then leaves out the
    // parenthesis instead of showing "PID 0".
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
    // The pid to expect is passed through seenHolderPid() and not compared raw, here as in the
    // next test.
    const int holder = testing_support::seenHolderPid(static_cast<int>(other.pid()));
    try {
        DeviceLock::acquire(path);
        // FAIL() returns from the test at once. An exception of another type is not caught here
        // and fails the test as well.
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
    // The lock is probed from a second process throughout, since what counts is how other programs
    // see it; they should be told this process's pid.
    const int self = testing_support::seenHolderPid(currentPid());
    DeviceLock first = DeviceLock::acquire(path);
    LockProbe seen = probeFromAnotherProcess(path);
    EXPECT_EQ(seen.outcome, Outcome::busy);
    EXPECT_EQ(seen.holderPid, self);

    // After the move exactly one of the two objects reports the lock as held, and the probe
    // confirms that the file stayed locked.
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

        // Move assignment into an empty lock, as opposed to the move construction above. At the
        // end of the block both objects are destroyed, and the probe after it shows that the lock
        // went with them.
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
#ifdef _WIN32
    // Windows opens no folder for writing.
    const Case cases[] = {
        {temp.file("missing"), std::errc::no_such_file_or_directory},
        {temp.path().string(), std::errc::permission_denied},
    };
#else
    // Opening a folder for reading would succeed on POSIX systems; the is_a_directory error
    // depends on the file being opened for writing.
    const Case cases[] = {
        {temp.file("missing"), std::errc::no_such_file_or_directory},
        {temp.path().string(), std::errc::is_a_directory},
    };
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            // HidDeviceBusy is itself a std::system_error, so its handler has to come first, or a
            // wrong busy report would land in the general one. ADD_FAILURE() does not return, so
            // the remaining case still runs.
            DeviceLock::acquire(c.path);
            ADD_FAILURE() << "locked";
        } catch (const HidDeviceBusy&) {
            ADD_FAILURE() << "reported as busy";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), c.error);
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
    }
    // acquire() must not create what it is asked to lock; that is left to makeLockFile().
    EXPECT_FALSE(std::filesystem::exists(temp.file("missing"))) << "nothing is created";
}

TEST_F(DeviceLockTest, TheLockFileIsMadeWhenMissingAndLeftAsItIsOtherwise) {
    const std::string fresh = temp.file("fresh.lock");
    DeviceLock::makeLockFile(fresh);
    ASSERT_TRUE(std::filesystem::is_regular_file(fresh));
    EXPECT_EQ(std::filesystem::file_size(fresh), 0u);

    // The fixture's file holds "node", so truncating or rewriting it would show when the line is
    // read back.
    DeviceLock::makeLockFile(path);  // there already, with content
    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "node");

    {
        // A held lock file, too, stays as it is, and so does its lock.
        DeviceLock held = DeviceLock::acquire(fresh);
        // Called while the lock is held: it must neither fail nor loosen the lock, which the probe
        // checks from outside.
        DeviceLock::makeLockFile(fresh);
        EXPECT_EQ(probeFromAnotherProcess(fresh).outcome, Outcome::busy);
    }
    EXPECT_EQ(probeFromAnotherProcess(fresh).outcome, Outcome::acquired);

    // A missing parent folder does not make makeLockFile() throw; the failure surfaces in the
    // acquire() that follows.
    DeviceLock::makeLockFile(temp.file("no/such/folder.lock"));  // acquire() says it
    EXPECT_THROW(DeviceLock::acquire(temp.file("no/such/folder.lock")), std::system_error);
}

#ifdef _WIN32
// A Windows lock belongs to its handle, not to the process: a second holder
// in the same program is refused, and other handles of the file may come and
// go.
TEST_F(DeviceLockTest, OnWindowsTheSameProgramIsRefusedASecondHold) {
    DeviceLock first = DeviceLock::acquire(path);
    EXPECT_THROW(DeviceLock::acquire(path), HidDeviceBusy);
    std::ifstream(path).close();  // another handle of the file, closed
    EXPECT_EQ(probeFromAnotherProcess(path).outcome, Outcome::busy) << "still held";
    first.release();
    // The temporary lock lives until the end of this statement, long enough for held() to be
    // asked, and is then let go.
    EXPECT_TRUE(DeviceLock::acquire(path).held());
}
#endif

}  // namespace
}  // namespace zr80
