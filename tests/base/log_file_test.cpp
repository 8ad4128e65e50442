#include "base/log_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zr80 {
namespace {

using testing_support::TempDir;

std::string contentOf(const std::string& path) {
    std::string text, error;
    if (!readWholeFile(path, text, error)) return "<" + error + ">";
    return text;
}

// A folder that can never be made: it would lie below a regular file (also
// for root, who may write anywhere).
std::string folderBelowAFile(const TempDir& temp) {
    std::ofstream(temp.file("plain")) << "x";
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
    FileOps ops = posixFileOps();
    bool full = true;
    ops.write = [&](int fd, const void* buffer, std::size_t size) -> ssize_t {
        if (full) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, buffer, size);
    };
    std::vector<std::string> told;
    RotatingFile file(
        temp.path().string(), "log", 1000, [&](const std::string& why) { told.push_back(why); },
        ops);
    EXPECT_FALSE(file.append("lost\n"));
    EXPECT_FALSE(file.append("lost too\n"));
    full = false;
    EXPECT_TRUE(file.append("kept\n"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(std::strerror(ENOSPC)), std::string::npos) << told[0];
    EXPECT_EQ(contentOf(file.path()), "kept\n");
}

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
    std::ofstream(temp.file("zr80-config.log.1")) << "a\nbb\nccc\n";
    std::ofstream(temp.file("zr80-config.log")) << "dddd\neeeee\n";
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
