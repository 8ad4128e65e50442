// Who may open an interface's file while this program has it: other
// programs may read along but not write; handles of this program share it.
#include "hid/windows/device_file.h"

#include <windows.h>

#include <cwctype>

#include <gtest/gtest.h>

#include "hid/windows/win_text.h"
#include "win_fixtures.h"

namespace zr80::win {
namespace {

using testing_support::openAsAnotherProgram;
using testing_support::TempFile;

// Opens temporary files through DeviceFile and, beside it, as another program would, to see what
// each side leaves to the other. DeviceFile::open returns a shared holder or throws
// std::system_error, while tryOpen returns an error code, 0 for success. heldHere() is true as
// long as one holder of the path lives, and outside writers are refused until the last is gone.
// The outside opens share reading and writing, so a refusal comes from the sharing DeviceFile
// allows and not from their own.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

TEST(DeviceFile, AnotherProgramMayReadAlongButNotWrite) {
    TempFile file;
    {
        // The holder lives only in this inner block; leaving it releases the file for the last
        // check.
        const auto held = DeviceFile::open(file.wide(), true, true, "open");
        struct Case {
            const char* name;
            DWORD access;
            DWORD error;
        };
        // Windows checks sharing both ways: the new access against what the holder shares, and the
        // holder's access against what the newcomer shares. The reader gets in only because it
        // also shares writing, which the holder has. Access 0 asks for neither reading nor writing
        // and so meets no conflict.
        const Case cases[] = {
            {"writer", GENERIC_READ | GENERIC_WRITE, ERROR_SHARING_VIOLATION},
            {"write only", GENERIC_WRITE, ERROR_SHARING_VIOLATION},
            {"reader", GENERIC_READ, 0},
            {"identity only", 0, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(openAsAnotherProgram(file.wide(), c.access, kShareAll), c.error);
        }
        // A trial refuses the program's own file as any other opener:
        // the connection check asks heldHere() first.
        EXPECT_EQ(DeviceFile::tryOpen(file.wide()),
                  static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
        EXPECT_TRUE(DeviceFile::heldHere(file.wide()));
    }
    // Released: the writer gets in.
    EXPECT_EQ(openAsAnotherProgram(file.wide(), GENERIC_READ | GENERIC_WRITE, kShareAll), 0u);
}

TEST(DeviceFile, IsNotOpenedWhileAnotherProgramWrites) {
    TempFile file;
    const HANDLE other = CreateFileW(file.wide().c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    try {
        DeviceFile::open(file.wide(), true, true, "Cannot open P");
        // ADD_FAILURE lets the test go on to CloseHandle; FAIL would return and leave the other
        // handle open.
        ADD_FAILURE() << "opened while another program writes";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), windowsError(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(std::string(e.what()), "Cannot open P: " + e.code().message());
    }
    EXPECT_EQ(DeviceFile::tryOpen(file.wide()),
              static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
    // A failed open must not leave the path marked as held.
    EXPECT_FALSE(DeviceFile::heldHere(file.wide()));
    CloseHandle(other);
    EXPECT_EQ(DeviceFile::tryOpen(file.wide()), 0u);
}

TEST(DeviceFile, HandlesOfThisProgramShareOneFile) {
    TempFile file;
    std::wstring upper = file.wide();
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));

    auto first = DeviceFile::open(file.wide(), true, true, "open");
    // Asking for reading only fits within the first handle's read and write access, so the same
    // file can be handed out again.
    auto second = DeviceFile::open(upper, true, false, "open");
    EXPECT_EQ(first, second) << "the same path in another spelling is the same file";
    EXPECT_TRUE(DeviceFile::heldHere(upper));

    first.reset();
    EXPECT_TRUE(DeviceFile::heldHere(file.wide())) << "the second handle still holds it";
    // Dropping the first of two holders must not let an outside writer in.
    EXPECT_NE(openAsAnotherProgram(file.wide(), GENERIC_WRITE, kShareAll), 0u);
    second.reset();
    EXPECT_FALSE(DeviceFile::heldHere(file.wide()));
    EXPECT_EQ(openAsAnotherProgram(file.wide(), GENERIC_WRITE, kShareAll), 0u);
}

TEST(DeviceFile, AccessBeyondTheSharedFileIsRefused) {
    TempFile file;
    // This holder must stay alive during the second open, which asks for write access that the
    // shared file lacks. The error code is the same as for a foreign holder; only the words "in
    // this program" tell the two apart.
    const auto reading = DeviceFile::open(file.wide(), true, false, "Cannot open P");
    try {
        DeviceFile::open(file.wide(), true, true, "Cannot open P");
        FAIL() << "write access granted on a file opened for reading";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), windowsError(ERROR_SHARING_VIOLATION));
        EXPECT_NE(std::string(e.what()).find("in this program"), std::string::npos) << e.what();
    }
}

TEST(DeviceFile, PathThatIsNotThereFails) {
    try {
        DeviceFile::open(L"\\\\?\\hid#vid_04d8&pid_ee85#no-such-interface", true, true, "open");
        FAIL();
    } catch (const std::system_error& e) {
        // Comparing with the portable condition accepts whichever system code maps to it; the raw
        // value is printed on failure.
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory) << e.code().value();
    }
}

}  // namespace
}  // namespace zr80::win
