/*
 * Checks on real files that an atomic write either replaces the whole content or leaves what was
 * there. Each file test gets its own temporary folder; the write reports failure by a non-empty
 * text, and counting the folder's entries afterwards shows whether a temporary file stayed behind.
 * Line splitting is checked on plain strings.
 */
#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace zr80 {
namespace {
namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
  protected:
    std::string read(const fs::path& p) {
        std::string s, err;
        EXPECT_TRUE(readWholeFile(p.string(), s, err)) << err;
        return s;
    }
    testing_support::TempDir temp;
    // Refers into temp, which must stay declared above it because members are initialised in order
    // of declaration.
    const fs::path& dir = temp.path();
};

TEST_F(AtomicFile, WritesAndReplacesLeavingNoTemporaryFile) {
    const fs::path f = dir / "a.hth";
    EXPECT_EQ(writeFileAtomically(f.string(), "one\r\n"), "");
    EXPECT_EQ(read(f), "one\r\n");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement
    // with default rights would show.
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(writeFileAtomically(f.string(), "two"), "");
    EXPECT_EQ(read(f), "two");
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "a replaced file keeps its permissions";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFile, AFailedReplaceLeavesTheOldContentAndNoTemporaryFile) {
    // A folder cannot be replaced by a file, not even by root.
    const fs::path target = dir / "taken.hth";
    fs::create_directories(target);
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the write is tried.
    std::ofstream(target / "inside") << "old";
    EXPECT_NE(writeFileAtomically(target.string(), "new"), "");
    EXPECT_EQ(read(target / "inside"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFile, WritingIntoAMissingFolderFailsWithAReason) {
    const std::string err = writeFileAtomically((dir / "no" / "such.hth").string(), "x");
    EXPECT_NE(err.find("no"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST_F(AtomicFile, ReadingFailsForMissingFilesAndFolders) {
    std::string s, err;
    EXPECT_FALSE(readWholeFile((dir / "missing").string(), s, err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(readWholeFile(dir.string(), s, err));
}

TEST(SplitLines, AcceptsCrLfLfAndCr) {
    EXPECT_EQ(splitLines("a\r\nb\nc\rd"), (std::vector<std::string_view>{"a", "b", "c", "d"}));
    // An empty line in the middle counts, but the line ending at the very end opens no further
    // line.
    EXPECT_EQ(splitLines("a\r\n\r\nb\r\n"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_TRUE(splitLines("").empty());
}

}  // namespace
}  // namespace zr80
