#include "base/log_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>

#include "base/utf8_path.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include "base/shared_folder.h"
#include "support/other_user.h"
#endif

namespace zr80 {
namespace {

using testing_support::TempDir;

// Writes that fail as on a full disk while `full` is true, and the system's
// words for that.
#ifdef _WIN32
FileOps diskFullWhile(const bool& full) {
    FileOps ops = systemFileOps();
    const auto real = ops.writeFile;
    ops.writeFile = [&full, real](void* file, const void* buffer, unsigned long size,
                                  unsigned long* done) -> int {
        if (full) {
            ::SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        return real(file, buffer, size, done);
    };
    return ops;
}
const std::string kDiskFullText = windowsErrorText(ERROR_DISK_FULL);
#else
FileOps diskFullWhile(const bool& full) {
    FileOps ops = systemFileOps();
    ops.write = [&full](int fd, const void* buffer, std::size_t size) -> ssize_t {
        if (full) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, buffer, size);
    };
    return ops;
}
const std::string kDiskFullText = std::strerror(ENOSPC);
#endif

std::string contentOf(const std::string& path) {
    std::string text, error;
    if (!readWholeFile(path, text, error)) return "<" + error + ">";
    return text;
}

// A folder that can never be made: it would lie below a regular file (also
// for root, who may write anywhere).
std::string folderBelowAFile(const TempDir& temp) {
    std::ofstream(temp.file("plain"), std::ios::binary) << "x";
    return temp.file("plain") + "/state";
}

TEST(RotatingFile, KeepsTheNewestTextWithinTwiceTheCapInOrder) {
    TempDir temp;
    RotatingFile file(temp.file("state"), "log", 100, {});
    std::string all;
    for (int k = 0; k < 30; ++k) {
        const std::string line = "line " + std::to_string(k) + " of the run\n";
        ASSERT_TRUE(file.append(line));
        all += line;
    }
    const std::string older = contentOf(file.rotatedPath());
    const std::string newer = contentOf(file.path());
    EXPECT_LE(newer.size(), 100u);
    EXPECT_LE(older.size(), 100u);
    EXPECT_FALSE(older.empty());
    // What is kept is the end of what was written, without a gap.
    EXPECT_TRUE(all.ends_with(older + newer)) << older << "|" << newer;
    // Only the two files: the one rotated before is replaced.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp.file("state")))
        ++files;
    EXPECT_EQ(files, 2u);
}

TEST(RotatingFile, ATextLargerThanTheCapStillGoesInWhole) {
    TempDir temp;
    RotatingFile file(temp.path().string(), "log", 10, {});
    ASSERT_TRUE(file.append("short\n"));
    const std::string big(25, 'b');
    ASSERT_TRUE(file.append(big));
    EXPECT_EQ(contentOf(file.path()), big);
    EXPECT_EQ(contentOf(file.rotatedPath()), "short\n");
}

TEST(RotatingFile, AFileThatCannotBeWrittenIsToldOnceAndFailsNothing) {
    TempDir temp;
    std::vector<std::string> told;
    RotatingFile file(folderBelowAFile(temp), "log", 1000,
                      [&](const std::string& why) { told.push_back(why); });
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(file.append("entry\n"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("kann nicht angelegt werden"), std::string::npos) << told[0];
    EXPECT_TRUE(file.failedOnce());
}

TEST(RotatingFile, AFullDiskIsToldWithItsReasonAndLaterAppendsTryAgain) {
    TempDir temp;
    bool full = true;
    const FileOps ops = diskFullWhile(full);
    std::vector<std::string> told;
    RotatingFile file(
        temp.path().string(), "log", 1000, [&](const std::string& why) { told.push_back(why); },
        ops);
    EXPECT_FALSE(file.append("lost\n"));
    EXPECT_FALSE(file.append("lost too\n"));
    full = false;
    EXPECT_TRUE(file.append("kept\n"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(kDiskFullText), std::string::npos) << told[0];
    EXPECT_EQ(contentOf(file.path()), "kept\n");
}

// Two programs appending to the same log, each opening it anew for every
// entry and rotating it in turn: nothing is lost, nothing torn apart.
TEST(RotatingFile, SeveralWritersShareTheFileAndItsRotation) {
    TempDir temp;
    RotatingFile first(temp.path().string(), "log", 60, {});
    RotatingFile second(temp.path().string(), "log", 60, {});
    std::string all;
    for (int k = 0; k < 20; ++k) {
        const std::string line = (k % 2 ? "second " : "first ") + std::to_string(k) + "\n";
        ASSERT_TRUE((k % 2 ? second : first).append(line)) << k;
        all += line;
    }
    const std::string older = contentOf(first.rotatedPath());
    const std::string newer = contentOf(first.path());
    EXPECT_FALSE(older.empty());
    EXPECT_TRUE(all.ends_with(older + newer)) << older << "|" << newer;
}

#ifdef _WIN32
// On Windows a file open in one program may be renamed by another only when
// the first shares its deletion: the log is rotated while another program
// is in the middle of an append to it.
TEST(RotatingFile, IsRotatedWhileAnotherProgramHasItOpen) {
    TempDir temp;
    FileOps keepsOpen = systemFileOps();
    std::vector<void*> open;
    keepsOpen.closeHandle = [&open](void* file) -> int {
        open.push_back(file);
        return TRUE;
    };
    RotatingFile busy(temp.path().string(), "log", 1000, {}, keepsOpen);
    ASSERT_TRUE(busy.append("from the other program\n"));
    ASSERT_EQ(open.size(), 1u);

    RotatingFile rotating(temp.path().string(), "log", 30, {});
    ASSERT_TRUE(rotating.append("a line that fills the file past its cap\n"));
    EXPECT_EQ(contentOf(rotating.rotatedPath()), "from the other program\n");
    EXPECT_EQ(contentOf(rotating.path()), "a line that fills the file past its cap\n");
    // The other program's handle followed its file; it can still write.
    DWORD done = 0;
    EXPECT_TRUE(::WriteFile(open[0], "more\n", 5, &done, nullptr));
    for (void* file : open)
        ::CloseHandle(file);
    EXPECT_EQ(contentOf(rotating.rotatedPath()), "from the other program\nmore\n");
}

TEST(RotatingFile, FindsItsFolderByANameBeyondAscii) {
    TempDir temp;
    const std::string folder = utf8FromPath(temp.path() / pathFromUtf8("Protokoll Müller"));
    RotatingFile file(folder, "log", 1000, {});
    ASSERT_TRUE(file.append("eins\n"));
    EXPECT_EQ(contentOf(file.path()), "eins\n");
    EXPECT_TRUE(std::filesystem::exists(temp.path() / L"Protokoll M\u00fcller" / L"log"));
}
#endif

#ifndef _WIN32
// The log's and the traces' folder is the tool's own: one of this user's
// is tightened to 0700 as it is used; one of someone else's gets nothing,
// and the reason is told once.
TEST(RotatingFile, ItsFolderIsThisUsersAlone) {
    TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    RotatingFile file(temp.path().string(), "log", 1000, {});
    ASSERT_TRUE(file.append("eins\n"));
    EXPECT_EQ(std::filesystem::status(temp.path()).permissions(),
              std::filesystem::perms::owner_all);
    EXPECT_EQ(contentOf(file.path()), "eins\n");
}

TEST(RotatingFile, AFolderOfAnotherUserGetsNothing) {
    const std::optional<testing_support::OtherUser> other = testing_support::otherUser();
    if (!other) GTEST_SKIP() << testing_support::whyNoOtherUser();
    TempDir temp;
    const std::string folder = temp.file("zr80-config");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chown(folder.c_str(), other->uid, other->gid), 0);
    std::vector<std::string> told;
    LogFile log(folder, [&](const std::string& why) { told.push_back(why); });
    log.append("Programmstart");
    log.append("noch eins");
    EXPECT_EQ(told, std::vector<std::string>{"Ordner \"" + folder + "\" gehört " +
                                             ownerText(other->uid, "Benutzer") +
                                             ", nicht diesem Benutzer; er wird nicht benutzt"});
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::all)
        << "another user's folder keeps its mode";
}
#endif

TEST(LogFile, EveryLineOfAMessageCarriesDateAndTime) {
    TempDir temp;
    const std::time_t t = 1797422400;  // 2026-12-16 12:00 UTC: that day in any zone within 11 h
    LogFile log(temp.path().string(), {}, [=] { return t; });
    log.append("Programmstart");
    log.append("first\nsecond");
    EXPECT_EQ(log.path(), temp.file("zr80-config.log"));
    const std::string stamp = stampText(t);
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(2026-12-16 \d\d:\d\d:\d\d)"))) << stamp;
    EXPECT_EQ(contentOf(log.path()),
              stamp + " Programmstart\n" + stamp + " first\n" + stamp + " second\n");
}

TEST(LogFile, TheLastLinesComeFromBothFilesWithinTheirLimits) {
    TempDir temp;
    std::ofstream(temp.file("zr80-config.log.1"), std::ios::binary) << "a\nbb\nccc\n";
    std::ofstream(temp.file("zr80-config.log"), std::ios::binary) << "dddd\neeeee\n";
    struct Case {
        std::size_t lines;
        std::size_t bytes;
        std::string expected;
    };
    const Case cases[] = {
        {100, 1000, "a\nbb\nccc\ndddd\neeeee\n"},
        {1, 1000, "eeeee\n"},
        {3, 1000, "ccc\ndddd\neeeee\n"},
        {100, 11, "dddd\neeeee\n"},  // whole lines only
        {100, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lastLogLines(temp.path().string(), c.lines, c.bytes), c.expected)
            << c.lines << " lines, " << c.bytes << " bytes";
    EXPECT_EQ(lastLogLines(temp.file("none"), 10, 100), "");
    EXPECT_EQ(lastLogLines("", 10, 100), "");
}

}  // namespace
}  // namespace zr80
