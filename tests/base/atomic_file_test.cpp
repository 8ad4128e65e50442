// The safe save and the whole read as every platform has them. What the
// platforms do differently (modes and owners, pipes, links, their failing
// calls) is in atomic_file_posix_test.cpp and atomic_file_windows_test.cpp.

#include "base/atomic_file.h"
#include "base/text_lines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "atomic_file_support.h"

namespace zr80 {
namespace {
namespace fs = std::filesystem;
using namespace atomic_file_support;

// --- Writing and reading ----------------------------------------------------

TEST(DefaultSuffix, IsAddedOnlyToANameWithoutOne) {
    // A dot at the end of the name counts as a suffix, and a suffix in other letters or another
    // case is left alone, so anlage.txt never turns into anlage.txt.hth.
    const std::pair<const char*, const char*> cases[] = {
        {"anlage", "anlage.hth"},
        {"/home/t/anlage", "/home/t/anlage.hth"},
        {"/home/t.d/anlage", "/home/t.d/anlage.hth"},  // a dot in a folder is not the file's
        {"anlage.hth", "anlage.hth"},
        {"anlage.HTH", "anlage.HTH"},
        {"anlage.txt", "anlage.txt"},
        {"anlage.", "anlage."},
        {"/home/t/.anlage", "/home/t/.anlage.hth"},  // hidden, without a suffix
        {"/home/t/", "/home/t/"},                    // a folder: no file name to extend
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(withDefaultSuffix(name, ".hth"), expected) << name;
}

// The second text is shorter than the first: a save that wrote over the old bytes without cutting
// the file would leave "two\r\n". The third save shows that empty content makes an empty file and
// is no error.
TEST_F(AtomicFile, WritesAndReplacesLeavingNoTemporaryFile) {
    const fs::path f = dir / "a.hth";
    EXPECT_EQ(writeFileAtomically(f.string(), "one\r\n"), "");
    EXPECT_EQ(read(f), "one\r\n");
    EXPECT_EQ(writeFileAtomically(f.string(), "two"), "");
    EXPECT_EQ(read(f), "two");
    EXPECT_EQ(writeFileAtomically(f.string(), ""), "");
    EXPECT_EQ(read(f), "");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth"}));
}

TEST_F(AtomicFile, AFailedReplaceLeavesTheOldContentAndNoTemporaryFile) {
    const fs::path target = dir / "taken.hth";
    fs::create_directories(target);
    writeRaw(target / "inside", "old");
    EXPECT_EQ(writeFileAtomically(target.string(), "new"),
              "cannot save " + target.string() + ": it is a folder");
    EXPECT_EQ(read(target / "inside"), "old");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"taken.hth"}));
}

TEST_F(AtomicFile, WritingIntoAMissingFolderFailsWithAReason) {
    const std::string err = writeFileAtomically((dir / "no" / "such.hth").string(), "x");
    // The message names the folder and not the target, because the step that fails is making the
    // temporary file there. Missing parents are not created.
    EXPECT_EQ(err, "cannot create a file in " + (dir / "no").string() + ": " + kNoFolderText);
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST_F(AtomicFile, ReadingFailsForMissingFilesAndFolders) {
    // The text starts as "before" so that the last check can tell an output left alone from one
    // that was emptied. A folder has its own wording, as POSIX systems let open() succeed on a
    // folder for reading.
    std::string s = "before", err;
    EXPECT_FALSE(readWholeFile((dir / "missing").string(), s, err));
    EXPECT_EQ(err, "cannot open " + (dir / "missing").string() + ": " + kNoFileText);
    EXPECT_FALSE(readWholeFile(dir.string(), s, err));
    EXPECT_EQ(err, dir.string() + " is a folder");
    EXPECT_EQ(s, "before");
}

// --- Reading: failures and sizes -------------------------------------------

TEST_F(AtomicFile, AReadErrorInTheMiddleFailsTheWholeRead) {
    const fs::path f = dir / "a.hth";
    // With at most 10 bytes a call, 200 bytes need twenty reads that bring data. Calls 1 to 9
    // bring 90 bytes and call 10 fails, so the reader already holds a part of the file when it has
    // to give up.
    writeRaw(f, std::string(200, 'x'));
    int calls = 0;
    std::string content = "before", err;
    EXPECT_FALSE(readWholeFile(f.string(), content, err, kMaxReadSize, readFailingAt(10, calls)));
    EXPECT_EQ(calls, 10) << "the error came after 90 bytes had been read";
    EXPECT_EQ(err, "cannot read " + f.string() + ": " + kReadFailureText);
    EXPECT_EQ(content, "before") << "nothing of a failed read is taken";
}

TEST_F(AtomicFile, ShortReadsStillReadEverything) {
    const fs::path f = dir / "a.hth";
    const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz";
    writeRaw(f, text);
    int calls = 0;
    std::string content, err;
    // A failAt of 0 never fails, since the counter is raised before it is compared. Only the cut
    // to 10 bytes is left: 36 characters come as 10, 10, 10 and 6, then a read of 0 bytes.
    EXPECT_TRUE(readWholeFile(f.string(), content, err, kMaxReadSize, readFailingAt(0, calls)))
        << err;
    EXPECT_EQ(content, text);
    EXPECT_EQ(calls, 5) << "four reads of at most 10 bytes, one that finds the end";
}

TEST_F(AtomicFile, HugeFilesAreRefusedByTheirSizeWithoutReading) {
    const fs::path f = dir / "huge.hth";
    writeRaw(f, "");
    // One byte over the limit is the smallest size to be refused; exactly the limit is accepted
    // further down. The call count of 0 proves that the size is checked before the first read.
    fs::resize_file(f, kMaxReadSize + 1);  // sparse where the file system can
    int calls = 0;
    std::string content = "before", err;
    EXPECT_FALSE(readWholeFile(f.string(), content, err, kMaxReadSize, readFailingAt(0, calls)));
    EXPECT_EQ(err, f.string() + " is larger than 16 MiB");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(content, "before");

    fs::resize_file(f, kMaxReadSize);
    EXPECT_TRUE(readWholeFile(f.string(), content, err)) << err;
    EXPECT_EQ(content.size(), kMaxReadSize);
}

TEST_F(AtomicFile, TheSizeLimitIsAParameter) {
    const fs::path f = dir / "a.hhx";
    writeRaw(f, "0123456789");
    std::string content, err;
    EXPECT_TRUE(readWholeFile(f.string(), content, err, 10)) << err;
    EXPECT_EQ(content, "0123456789");
    // Eleven bytes against a limit of 10. The content from the successful read above must survive
    // the refusal.
    writeRaw(f, "0123456789A");
    EXPECT_FALSE(readWholeFile(f.string(), content, err, 10));
    EXPECT_EQ(err, f.string() + " is larger than 10 bytes");
    EXPECT_EQ(content, "0123456789");
}

// --- Hard links -----------------------------------------------------------

TEST_F(AtomicFile, AFileWithSeveralLinksIsWrittenInPlace) {
    const fs::path target = dir / "a.hth";
    const fs::path other = dir / "b.hth";
    writeRaw(target, "old");
    // Renaming a new file to a.hth would leave b.hth with the old content. The checks on content,
    // identity and link count together prove that the existing file was written to.
    fs::create_hard_link(target, other);
    const FileWriteResult r = writeFileSafely(target.string(), "new content");
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(readRaw(target), "new content");
    EXPECT_EQ(readRaw(other), "new content");
    EXPECT_TRUE(fs::equivalent(target, other));
    EXPECT_EQ(linkCount(target), 2u);
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth", "b.hth"})) << "no backup left";
}

// --- Long names -----------------------------------------------------------

TEST_F(AtomicFile, TheLongestValidNamesCanBeSaved) {
    // 251 letters and 4 for the suffix make 255, the usual limit for one name. A temporary name
    // made by adding to the target's name would be too long here. The first save creates the file,
    // the second replaces it.
    const std::string name = std::string(251, 'n') + ".hth";
    ASSERT_EQ(name.size(), 255u);
    const fs::path f = dir / name;
    EXPECT_EQ(writeFileAtomically(f.string(), "one"), "");
    EXPECT_EQ(writeFileAtomically(f.string(), "two"), "");
    EXPECT_EQ(read(f), "two");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{name}));
}

TEST(TemporaryNames, NameTheTargetByTheFnv1aHashOfItsName) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
    EXPECT_EQ(temporaryNamePrefix("a"), ".zr80-af63dc4c8601ec8c.");
    // The length is fixed: 6 for ".zr80-", 16 hex digits and 1 for the dot make 23, however long
    // the target's name is.
    EXPECT_EQ(temporaryNamePrefix(std::string(255, 'n')).size(), 23u);
}

// --- Temporary files left behind ------------------------------------------

TEST_F(AtomicFile, TemporaryFilesOlderThanTheProcessAreStale) {
#ifndef _WIN32
    if (!fs::exists("/proc/self/stat")) GTEST_SKIP() << "without /proc, only after an hour";
#endif
    const fs::path f = dir / "a.hth";
    const std::string prefix = temporaryNamePrefix("a.hth");
    // Both endings have the six characters of a temporary name, so age alone decides. Five minutes
    // counts as stale only while the test process itself is younger than that.
    writeRaw(dir / (prefix + "5mnAgo"), "partial");
    makeOld(dir / (prefix + "5mnAgo"), std::chrono::minutes(5));
    // Before the process started, but perhaps another process's save in progress.
    writeRaw(dir / (prefix + "30sAgo"), "partial");
    makeOld(dir / (prefix + "30sAgo"), std::chrono::seconds(30));
    EXPECT_EQ(writeFileAtomically(f.string(), "new"), "");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth", prefix + "30sAgo"}));
}

TEST_F(AtomicFile, SavingInPlaceAlsoRemovesStaleTemporaryFiles) {
    const fs::path target = dir / "a.hth";
    writeRaw(target, "old");
    fs::create_hard_link(target, dir / "b.hth");
    const fs::path stale = dir / (temporaryNamePrefix("a.hth") + "xyzXYZ");
    writeRaw(stale, "partial");
    // Two hours is past the hour that applies without /proc, so this test needs no skip. The
    // second link makes the save write in place, and the cleanup has to run there too.
    makeOld(stale, std::chrono::hours(2));
    EXPECT_EQ(writeFileAtomically(target.string(), "new"), "");
    EXPECT_EQ(readRaw(dir / "b.hth"), "new");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth", "b.hth"}));
}

TEST(SplitLines, AcceptsCrLfLfAndCr) {
    EXPECT_EQ(splitLines("a\r\nb\nc\rd"), (std::vector<std::string_view>{"a", "b", "c", "d"}));
    // A line end closes a line and does not open another, so the last \r\n adds no empty line.
    EXPECT_EQ(splitLines("a\r\n\r\nb\r\n"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_TRUE(splitLines("").empty());
    // Taken as \r, \r\n, \n, \r and x\r: a \r takes a following \n with it, but \n followed by \r
    // is two line ends.
    EXPECT_EQ(splitLines("\r\r\n\n\rx\r"), (std::vector<std::string_view>{"", "", "", "", "x"}));
}

// The readers take a file's lines one at a time; they must see what
// splitLines() would have given them, and know each line's number.
TEST(LineCursor, GivesTheLinesOfATextOrAListWithTheirNumbers) {
    for (const std::string_view text :
         {"", "a", "a\r\n", "a\r\nb\nc\rd", "\n\n", "\r\r\n\n\rx\r"}) {
        const std::vector<std::string_view> expected = splitLines(text);
        for (const bool fromList : {false, true}) {
            LineCursor cursor = fromList ? LineCursor(std::span(expected)) : LineCursor(text);
            std::vector<std::string_view> got;
            std::string_view line = "unchanged";
            while (cursor.next(line)) {
                got.push_back(line);
                // The count already includes the line just given, so it is that line's number
                // counted from 1.
                EXPECT_EQ(cursor.count(), got.size());
            }
            EXPECT_EQ(got, expected) << fromList;
            EXPECT_EQ(cursor.count(), expected.size());
            EXPECT_EQ(line, expected.empty() ? "unchanged" : expected.back()) << "kept at the end";
            EXPECT_FALSE(cursor.next(line)) << "stays at the end";
        }
    }
}

}  // namespace
}  // namespace zr80
