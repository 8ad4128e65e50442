// The emulated device's state folder while the program runs: what an
// answered request leaves in it however the program ends, what happens when
// it cannot be written, and a folder another program holds.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hid/hid_bus.h"
#include "sim/device_state.h"
#include "sim/emulated_bus.h"
#include "support/lock_holder.h"
#include "support/sim_requests.h"
#include "support/temp_dir.h"

namespace zr80::sim {
namespace {

namespace fs = std::filesystem;
using testing::makeRequest;
using testing::packUnits;
using testing::RequestFields;

constexpr std::uint8_t kSwitchBoot = 8;
constexpr std::uint8_t kSwitchApp = 9;
constexpr std::uint8_t kClearPage = 14;
constexpr std::uint8_t kWriteRow = 16;
// The file holds two bytes for each of 88056 units, 176112 bytes in all. The tests compare the
// whole file's size with this before they look at single units.
constexpr std::size_t kFlashBytes = 2 * 88056;

using testing::contains;
using testing::readAll;
using testing::writeAll;

// Unit `address` of a flash.bin: a little-endian word.
std::uint16_t unitIn(const std::string& file, std::uint32_t address) {
    // at() throws on a file that is too short instead of reading past its end. The casts keep a
    // byte such as 0xFF from being sign-extended, which would set all the higher bits of the
    // result. The bytes 34 12 give 0x1234.
    const auto low = static_cast<unsigned char>(file.at(2 * std::size_t{address}));
    const auto high = static_cast<unsigned char>(file.at(2 * std::size_t{address} + 1));
    return static_cast<std::uint16_t>(low | (high << 8));
}

// What a cleared unit reads as: even units are 0xFFFF, while odd units have nothing but zeros in
// their upper byte. Page ends such as 0x12BFF are odd and so read 0x00FF.
std::uint16_t erased(std::uint32_t address) {
    return address % 2 ? 0x00FF : 0xFFFF;
}

// 32 units to program, none of them erased.
std::vector<std::uint16_t> row(std::uint16_t seed) {
    std::vector<std::uint16_t> units(32);
    // The masks keep the values storable and apart from the erased ones: odd units stay within 7
    // bits, even units within 15. With seed 0x1234, unit 0 is 0x1234 and unit 1 is 0x123B & 0x7F =
    // 0x3B.
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<std::uint16_t>((seed + 7 * i) & (i % 2 ? 0x7F : 0x7FFF));
    return units;
}

// Tells a file written in place from one that was replaced: the inode stays the same in the first
// case and normally changes in the second. A missing file gives 0.
ino_t inodeOf(const fs::path& p) {
    struct stat status {};
    return ::stat(p.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Each test works in its own temporary directory. The fixture only forms the paths;
// storeZeroedDevice creates the folder, and tests that do not call it pass useStateDir the bare
// path.
class StateFolder : public ::testing::Test {
  protected:
    // A folder that holds a device whose flash is all 0 (a programmed
    // pattern that no erase produces), as a finished earlier run left it.
    void storeZeroedDevice() {
        fs::create_directories(dir);
        writeAll(json, deviceJson(DeviceSettings{}));
        // Zeros differ from both erased patterns, so a later check can tell a unit nobody touched
        // from one that was cleared.
        writeAll(flash, std::string(kFlashBytes, '\0'));
    }

    // A fatal assertion needs a void function and leaves only that function. A caller goes on
    // after a failed write, with the failure recorded.
    static void send(HidHandle& h, const RequestFields& fields) {
        const Report r = makeRequest(fields);
        ASSERT_EQ(h.write(r.data(), r.size(), 100), 65u);
    }
    // The answer to a request, or nothing when none came in time.
    static bool answered(HidHandle& h, const RequestFields& fields, int timeoutMs = 100) {
        // Only the length of the report counts here, not its content. Where silence is expected,
        // the call lasts for the whole timeout, so those tests pass a shorter one.
        send(h, fields);
        Report r{};
        return h.read(r.data(), r.size(), timeoutMs) == 65u;
    }
    // Waits for the bus to report the restart before the caller reads the folder. The handle was
    // opened before the restart, so callers open a new one for further requests.
    static void restart(EmulatedBus& bus, HidHandle& h, std::uint8_t command) {
        send(h, {.command = command});
        ASSERT_TRUE(bus.waitForEvents(1000));
        bus.takeEvents();
    }

    // The order of these members matters: initializers run in declaration order, and each path is
    // built from the one above it.
    zr80::testing_support::TempDir temp;
    const std::string dir = temp.file("state");
    const fs::path json = fs::path(dir) / kDeviceFileName;
    const fs::path flash = fs::path(dir) / kFlashFileName;
};

// The program is killed right after its last answer: no destructor, no
// store at exit. The folder still holds what the device acknowledged.
TEST_F(StateFolder, WhatWasAnsweredIsInTheFolderWhenTheProgramIsKilled) {
    storeZeroedDevice();
    const auto units = row(0x1234);
    // Assertion failures recorded in the child stay in the child's memory, and SIGKILL leaves no
    // exit code to carry a result. The pipe takes the one byte the parent needs.
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(told[0]);
        char allAnswered = 0;
        {
            EmulatedBus bus;
            bus.setRestartDelayMs(0);
            bus.useStateDir(dir);
            auto h = bus.open(bus.zr80Path(), true, true);
            // Into the boot loader first: its restart stores everything, so
            // what follows can only reach the file as it is answered.
            send(*h, {.command = kSwitchBoot});
            bus.takeEvents();
            h = bus.open(bus.zr80Path(), true, true);
            // The row is sent only if the page clear was answered, so the byte is 1 only when both
            // answers came.
            allAnswered =
                answered(*h, {.command = kClearPage, .address = 0x2000}) &&
                answered(*h,
                         {.command = kWriteRow, .address = 0x2000, .payload = packUnits(units)});
            // The byte has to be in the pipe before the process kills itself. The exit codes 1 and
            // 2 mark a failed write and a kill that did not end the process. _exit keeps the child
            // from returning into the test runner, where it would run as a second copy.
            if (::write(told[1], &allAnswered, 1) != 1) ::_exit(1);
            ::kill(::getpid(), SIGKILL);
        }
        ::_exit(2);
    }
    ::close(told[1]);
    // The parent has closed its own writing end by now; otherwise this read would wait forever if
    // the child died early. In that case read returns 0 and the variable keeps its 0.
    char allAnswered = 0;
    EXPECT_EQ(::read(told[0], &allAnswered, 1), 1);
    ::close(told[0]);
    int status = 0;
    // The files are read only after the child is reaped, so nothing can still be writing to them.
    // Ending by signal also proves that no destructor stored the state.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(allAnswered, 1) << "both requests were answered";

    const std::string bytes = readAll(flash);
    ASSERT_EQ(bytes.size(), kFlashBytes);
    // The cleared page runs from 0x2000 to 0x23FF. The row fills its first 32 units, up to 0x201F,
    // so 0x2020 is the first one left erased.
    for (std::uint32_t i = 0; i < 32; ++i)
        ASSERT_EQ(unitIn(bytes, 0x2000 + i), units[i]) << "written unit " << i;
    for (std::uint32_t a = 0x2020; a < 0x2400; ++a)
        ASSERT_EQ(unitIn(bytes, a), erased(a)) << "erased unit " << a;
    EXPECT_EQ(unitIn(bytes, 0x1FFF), 0) << "the page before is untouched";
    EXPECT_EQ(unitIn(bytes, 0x2400), 0) << "the page after is untouched";
    EXPECT_TRUE(contains(readAll(json), "\"mode\": \"bootloader\""));

    // A new bus reads the folder back as the next run would. The empty note also shows that the
    // killed child no longer holds the folder.
    EmulatedBus next;
    EXPECT_EQ(next.useStateDir(dir), "");
    EXPECT_EQ(next.device().settings().mode, RunMode::bootloader);
    EXPECT_EQ(next.device().flashWord(0x2001), units[1]);
    EXPECT_EQ(next.device().flashWord(0x2021), 0x00FF);
    EXPECT_EQ(next.device().flashWord(0x2400), 0);
}

TEST_F(StateFolder, FlashWordsGoIntoTheFileInPlaceAndAMissingOrShortFileIsWrittenWhole) {
    enum class Flash { whole, missingAtStart, removedLater, cutShortLater };
    struct Case {
        const char* what;
        Flash flashBin;
    };
    const Case cases[] = {
        {"whole", Flash::whole},
        {"missing from the start", Flash::missingAtStart},
        {"removed while the bus runs", Flash::removedLater},
        {"cut short while the bus runs", Flash::cutShortLater},
    };
    const auto units = row(0x0101);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        storeZeroedDevice();
        // The moment of removal decides what the device holds. Before useStateDir there is no
        // flash to read and the device is erased; afterwards it has the zeros in memory and the
        // file is rebuilt from those.
        if (c.flashBin == Flash::missingAtStart) fs::remove(flash);
        const ino_t before = inodeOf(flash);

        EmulatedBus bus;
        bus.useStateDir(dir);
        if (c.flashBin == Flash::removedLater) fs::remove(flash);
        if (c.flashBin == Flash::cutShortLater) fs::resize_file(flash, 10);
        auto h = bus.open(bus.zr80Path(), true, true);
        ASSERT_TRUE(answered(*h, {.command = kClearPage, .address = 0x12800}));
        std::string bytes = readAll(flash);
        // The size tells a full rewrite from a page written into a damaged file: in the file cut
        // to 10 bytes, the page alone would end at 2 * 0x12C00 = 153600 bytes, not 176112.
        ASSERT_EQ(bytes.size(), kFlashBytes);
        EXPECT_EQ(unitIn(bytes, 0x12800), 0xFFFF);
        EXPECT_EQ(unitIn(bytes, 0x12BFF), 0x00FF);
        // Outside the page the file holds the device's flash: all 0 as it
        // was read, erased when there was nothing to read.
        const std::uint16_t elsewhere = c.flashBin == Flash::missingAtStart ? 0xFFFF : 0;
        // 0x127FF is an odd unit, so its erased value is 0x00FF; the mask turns 0xFFFF into that
        // and leaves 0 as it is.
        EXPECT_EQ(unitIn(bytes, 0x127FF), elsewhere & 0xFF);
        EXPECT_EQ(unitIn(bytes, 0x12C00), elsewhere);
        EXPECT_EQ(unitIn(bytes, 0), elsewhere);
        if (c.flashBin == Flash::whole) {
            EXPECT_EQ(inodeOf(flash), before) << "written in place, not replaced";
        }

        // Taken after the first request, when the file is whole in every case, so the second
        // request must keep this inode whatever happened before.
        const ino_t now = inodeOf(flash);
        ASSERT_TRUE(
            answered(*h, {.command = kWriteRow, .address = 0x12840, .payload = packUnits(units)}));
        bytes = readAll(flash);
        ASSERT_EQ(bytes.size(), kFlashBytes);
        EXPECT_EQ(unitIn(bytes, 0x12840), units[0]);
        EXPECT_EQ(unitIn(bytes, 0x1285F), units[31]);
        EXPECT_EQ(unitIn(bytes, 0x12860), 0xFFFF);
        EXPECT_EQ(unitIn(bytes, 0x12C00), elsewhere);
        EXPECT_EQ(inodeOf(flash), now) << "once whole, the file is written in place";
        EXPECT_EQ(bus.lastSaveError(), "");
    }
}

TEST_F(StateFolder, AFlashRequestThatCannotBeStoredIsNotAnsweredAndWarnedOnce) {
    storeZeroedDevice();
    // Declared before the bus, so it outlives the bus whose sink refers to it.
    std::vector<std::string> warnings;
    EmulatedBus bus;
    bus.setWarningSink([&](const std::string& w) { warnings.push_back(w); });
    bus.useStateDir(dir);
    auto h = bus.open(bus.zr80Path(), true, true);
    ASSERT_TRUE(answered(*h, {.command = 1}));

    // A folder where flash.bin should be: neither writable in place nor
    // replaceable by a new file.
    fs::remove(flash);
    fs::create_directory(flash);
    const auto units = row(0x0303);
    const RequestFields requests[] = {
        {.command = kClearPage, .address = 0x12800},
        {.command = kWriteRow, .address = 0x12800, .payload = packUnits(units)},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE("command " + std::to_string(r.command));
        EXPECT_FALSE(answered(*h, r, 50)) << "no answer for what could not be kept";
        EXPECT_TRUE(contains(bus.lastSaveError(), flash.string())) << bus.lastSaveError();
    }
    ASSERT_EQ(warnings.size(), 1u) << "the same failure is told once";
    // The warning dates from the first failure and the error text from the second, so this also
    // checks that both failures have the same text.
    EXPECT_TRUE(contains(warnings[0], bus.lastSaveError())) << warnings[0];
    EXPECT_TRUE(answered(*h, {.command = 1})) << "requests that store nothing are answered";

    // Once the file can be written again, the next flash request writes it
    // whole: the earlier unanswered changes too, as the device holds them.
    fs::remove(flash);
    ASSERT_TRUE(answered(*h, {.command = kWriteRow,
                              .address = 0x12820,
                              .payload = packUnits(std::vector<std::uint16_t>(32, 0))}));
    EXPECT_EQ(bus.lastSaveError(), "");
    const std::string bytes = readAll(flash);
    ASSERT_EQ(bytes.size(), kFlashBytes);
    // The last request wrote only zeros, at 0x12820 to 0x1283F. Unit 0x12801 (0x30A & 0x7F = 0x0A)
    // and the erased 0x12841 can only come from the two requests that got no answer.
    EXPECT_EQ(unitIn(bytes, 0x12801), units[1]);
    EXPECT_EQ(unitIn(bytes, 0x12821), 0);
    EXPECT_EQ(unitIn(bytes, 0x12841), 0x00FF);
    EXPECT_EQ(unitIn(bytes, 0x12C00), 0);

    // A new failure is told again.
    fs::remove(flash);
    fs::create_directory(flash);
    EXPECT_FALSE(answered(*h, {.command = kClearPage, .address = 0x12800}, 50));
    // The successful store in between ended the first failure, so the same obstacle counts as new
    // and the total rises from 1 to 2.
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(StateFolder, DeviceJsonFollowsEveryChangeOfTheRunMode) {
    EmulatedBus bus;
    bus.setRestartDelayMs(0);
    bus.useStateDir(dir);
    struct Step {
        std::uint8_t command;
        const char* mode;
    };
    const Step steps[] = {
        {kSwitchBoot, "\"mode\": \"bootloader\""},
        {kSwitchApp, "\"mode\": \"application\""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.mode);
        auto h = bus.open(bus.zr80Path(), true, true);
        restart(bus, *h, s.command);
        EXPECT_TRUE(contains(readAll(json), s.mode)) << readAll(json);
    }
}

// Another program has the same folder: this one must neither take over its
// device nor write over what that program keeps there.
TEST_F(StateFolder, AFolderAnotherProgramHoldsIsNeitherReadNorStoredAndRefusesToOpen) {
    {
        // Nothing is saved explicitly: leaving the block has to store both changes, and the end of
        // the test reads kind 11 back. The block also frees the folder for the lock holder below.
        EmulatedBus first;
        first.useStateDir(dir);
        first.device().settings().kind = 11;
        first.device().setFlashWord(0x12800, 0xA1B2);
    }
    const std::string jsonBefore = readAll(json);
    const std::string flashBefore = readAll(flash);
    ASSERT_EQ(flashBefore.size(), kFlashBytes);

    zr80::testing_support::LockHolder other((fs::path(dir) / kLockFileName).string());
    ASSERT_TRUE(other.holding());
    const pid_t holder = other.pid();
    {
        std::vector<std::string> warnings;
        EmulatedBus bus;
        bus.setWarningSink([&](const std::string& w) { warnings.push_back(w); });
        const std::string note = bus.useStateDir(dir);
        EXPECT_TRUE(contains(note, "in use by another program (PID " + std::to_string(holder)))
            << note;
        EXPECT_FALSE(contains(note, "missing") || contains(note, "damaged")) << note;
        EXPECT_EQ(bus.device().settings().kind, 1) << "the folder is not read";

        EXPECT_EQ(bus.enumerateDevicePaths(), std::vector<std::string>{bus.zr80Path()})
            << "the device is there, only taken";
        // The exception is caught by hand because its PID and text are checked too.
        try {
            bus.open(bus.zr80Path(), true, true);
            ADD_FAILURE() << "opened a device another program holds";
        } catch (const HidDeviceBusy& e) {
            EXPECT_EQ(e.holderPid(), holder);
            EXPECT_EQ(std::string(e.what()), deviceBusyText(holder));
        }

        // Both values differ from the stored 11 and 0xA1B2, so any write to the folder would show
        // in the comparison below.
        bus.device().settings().kind = 2;
        bus.device().setFlashWord(0x12800, 0);
        EXPECT_NE(bus.saveState(), "") << "nothing was stored, and it says so";
        EXPECT_TRUE(warnings.empty()) << "the busy device is told on opening";
    }
    // Compared after the block, so that a store made while the bus is destroyed would be noticed
    // as well.
    EXPECT_EQ(readAll(json), jsonBefore);
    EXPECT_EQ(readAll(flash), flashBefore);

    other.release();
    EmulatedBus after;
    EXPECT_EQ(after.useStateDir(dir), "");
    EXPECT_EQ(after.device().settings().kind, 11);
    EXPECT_NO_THROW(after.open(after.zr80Path(), true, true));
}

// The folder is held from useStateDir on until the bus goes, handles that
// outlive it included.
TEST_F(StateFolder, TheBusHoldsItsFolderForItsWholeLife) {
    const std::string lock = (fs::path(dir) / kLockFileName).string();
    std::unique_ptr<HidHandle> h;
    {
        EmulatedBus bus;
        bus.useStateDir(dir);
        // The probe runs in another process because the holder is this one, whose PID it must
        // report.
        const auto seen = zr80::testing_support::probeFromAnotherProcess(lock);
        EXPECT_EQ(seen.outcome, zr80::testing_support::LockProbe::Outcome::busy);
        EXPECT_EQ(seen.holderPid, ::getpid());
        h = bus.open(bus.zr80Path(), true, true);
    }
    EXPECT_EQ(zr80::testing_support::probeFromAnotherProcess(lock).outcome,
              zr80::testing_support::LockProbe::Outcome::acquired);
}

}  // namespace
}  // namespace zr80::sim
