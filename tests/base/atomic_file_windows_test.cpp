// The safe save and the whole read where Windows decides: names beyond
// ASCII, the read-only attribute, files other programs hold open, links,
// and the calls that fail on purpose.

#include <windows.h>

#include "base/atomic_file.h"
#include "base/utf8_path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "atomic_file_support.h"

namespace zr80 {
namespace {
namespace fs = std::filesystem;
using namespace atomic_file_support;

// `path` in UTF-8, as the program hands paths around.
std::string utf8(const fs::path& path) {
    return utf8FromPath(path);
}

// A missing file gives INVALID_FILE_ATTRIBUTES, which has all bits set, so a test for one flag
// says something only about a file known to exist.
DWORD attributesOf(const fs::path& p) {
    return ::GetFileAttributesW(p.c_str());
}

// --- Names beyond ASCII ----------------------------------------------------

TEST_F(AtomicFile, NamesBeyondAsciiAreSavedAndReadUnderTheirOwnName) {
    const fs::path folder = dir / pathFromUtf8("Prüfstand Süd");
    fs::create_directory(folder);
    // The wide form is spelled in escapes and does not pass through pathFromUtf8(), so it checks
    // the name on disk independently of that conversion.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"Müller.hth", L"M\u00fcller.hth"},
        {"Straße 7 ÄÖÜ.hth", L"Stra\u00dfe 7 \u00c4\u00d6\u00dc.hth"},
        {"Ελλάδα.hth", L"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.hth"},
        {"\xf0\x9f\x93\xa1.hth", L"\U0001F4E1.hth"},  // beyond 16 bits: a surrogate pair
    };
    for (const auto& [name, wide] : cases) {
        SCOPED_TRACE(name);
        const std::string path = utf8(folder / pathFromUtf8(name));
        EXPECT_EQ(writeFileAtomically(path, "eins"), "");
        EXPECT_EQ(writeFileAtomically(path, "zwei"), "") << "replaced under the same name";
        EXPECT_EQ(readRaw(folder / wide), "zwei") << "the name Windows shows";
        std::string content, error;
        EXPECT_TRUE(readWholeFile(path, content, error)) << error;
        EXPECT_EQ(content, "zwei");
        fs::remove(folder / wide);
        EXPECT_TRUE(fs::is_empty(folder)) << "no file under another name, no temporary file";
    }
}

TEST_F(AtomicFile, TextThatIsNotUtf8NamesNoFile) {
    // "Müller" in Latin-1, as a program reading the ANSI code page would have it.
    const std::string path = utf8(dir) + "\\M\xfcller.hth";
    // The byte 0xFC starts no valid UTF-8 sequence. Both calls have to refuse such a path, and the
    // messages repeat its bytes as they were given.
    const std::string reason = windowsErrorText(ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(writeFileAtomically(path, "x"), "cannot save " + path + ": " + reason);
    std::string content = "before", error;
    EXPECT_FALSE(readWholeFile(path, content, error));
    EXPECT_EQ(error, "cannot open " + path + ": " + reason);
    EXPECT_EQ(content, "before");
    EXPECT_TRUE(fs::is_empty(dir));
}

// --- Files that are not to be replaced --------------------------------------

TEST_F(AtomicFile, AFileWithTheReadOnlyAttributeIsNeverReplaced) {
    // Through its name and a second hard link: the replace and the write in
    // place would each change it.
    const fs::path f = dir / "fest.hth";
    writeRaw(f, "kept");
    // The attribute belongs to the file and not to a name, so setting it through fest.hth covers
    // hard.hth as well.
    fs::create_hard_link(f, dir / "hard.hth");
    ASSERT_TRUE(::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY));
    for (const fs::path& name : {f, dir / "hard.hth"}) {
        EXPECT_EQ(writeFileAtomically(name.string(), "new"),
                  "cannot save " + name.string() +
                      ": the file is read-only (it has no write permission)");
        EXPECT_EQ(readRaw(f), "kept");
        EXPECT_TRUE(attributesOf(f) & FILE_ATTRIBUTE_READONLY);
    }
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"fest.hth", "hard.hth"}));

    // With the attribute gone the same save works, so nothing else stood in its way. The file
    // still has two names and is written in place, so the new text shows up under the other one.
    ASSERT_TRUE(::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(writeFileAtomically(f.string(), "new"), "");
    EXPECT_EQ(readRaw(dir / "hard.hth"), "new");
}

TEST_F(AtomicFile, AFileAnotherProgramHoldsOpenIsReplacedOnlyWhenItSharesDeleting) {
    struct Case {
        const char* holder;
        DWORD share;
        bool replaced;
    };
    // Replacing a file takes the right to delete it, and Windows grants that only if those who
    // have the file open share deleting. Sharing reading and writing is not enough.
    const Case cases[] = {
        {"reads, shares reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"reads, shares everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
    };
    const fs::path f = dir / "a.hth";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        writeRaw(f, "old");
        // Stays open across the save but is closed before the checks, so that neither they nor the
        // next round's writeRaw() meet it.
        HANDLE held = ::CreateFileW(f.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const std::string error = writeFileAtomically(f.string(), "new");
        ::CloseHandle(held);
        if (c.replaced) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(readRaw(f), "new");
        } else {
            EXPECT_EQ(error, "cannot replace " + f.string() + ": " +
                                 windowsErrorText(ERROR_SHARING_VIOLATION));
            EXPECT_EQ(readRaw(f), "old");
        }
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth"}));
    }
    EXPECT_EQ(writeFileAtomically(f.string(), "after"), "") << "once it is let go";
}

// --- Failing calls ------------------------------------------------------------

// The handle's file, to pick out the calls that reach it.
std::pair<DWORD, std::uint64_t> fileId(void* file) {
    // Volume number and file index together identify a file whatever name or handle leads to it. A
    // handle that cannot be asked gives {0, 0}.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return {0, 0};
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::pair<DWORD, std::uint64_t> fileId(const fs::path& p) {
    // Asks only for the attributes and shares everything, so that this look at the file does not
    // get in the way of other handles to it.
    HANDLE file = ::CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    const auto id = fileId(file);
    ::CloseHandle(file);
    return id;
}

// The base for saves with a broken system call. Each test starts with a.hth holding "old" and with
// the system's calls in `ops`, swaps single calls there and hands `ops` to writeFileSafely(). The
// members can use `dir` in their initializers because the base class is built before them.
class SaveFault : public AtomicFile {
  protected:
    void SetUp() override { writeRaw(target, "old"); }
    // The old file is untouched and nothing else is left in the folder.
    void expectUntouched() {
        EXPECT_EQ(readRaw(target), "old");
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth"}));
    }
    // Makes `call` fail with `error` from its `from`-th call on.
    template <class Call>
    static void failFrom(Call& call, DWORD error, int from = 1) {
        // `real` takes the present function before the assignment replaces it, so the wrapper can
        // pass calls on. The lambda is mutable because it keeps its own count: with `from` 3,
        // calls 1 and 2 go through and the third is the first to fail.
        call = [error, from, n = 0, real = call](auto... args) mutable {
            if (++n < from) return real(args...);
            ::SetLastError(error);
            // Zero means failure for the calls that return int. CreateFileW reports failure by
            // INVALID_HANDLE_VALUE instead, so createFile is broken by hand below. The decltype
            // only asks for the type and does not run the call.
            return decltype(real(args...)){0};
        };
    }
    const fs::path target = dir / "a.hth";
    const std::string path = target.string();
    FileOps ops = systemFileOps();
    const std::string ioError = windowsErrorText(ERROR_IO_DEVICE);
    const std::string diskFull = windowsErrorText(ERROR_DISK_FULL);
};

TEST_F(SaveFault, EachFailingStepFailsTheSaveAndLeavesTheOldFile) {
    struct Case {
        const char* step;
        std::function<void(FileOps&)> breakIt;
        std::string error;
    };
    const Case cases[] = {
        {"the temporary file cannot be made",
         [](FileOps& o) {
             o.createFile = [real = o.createFile](const wchar_t* p, unsigned long access,
                                                  unsigned long share, unsigned long disposition,
                                                  unsigned long flags) -> void* {
                 // Only making a new file fails. Opening files that exist goes on working, so the
                 // save gets as far as its temporary file.
                 if (disposition != CREATE_NEW) return real(p, access, share, disposition, flags);
                 ::SetLastError(ERROR_ACCESS_DENIED);
                 return INVALID_HANDLE_VALUE;
             };
         },
         "cannot create a file in " + dir.string() + ": " + windowsErrorText(ERROR_ACCESS_DENIED)},
        {"the disk is full halfway",
         [](FileOps& o) {
             o.writeFile = [real = o.writeFile, n = 0](void* file, const void* buffer,
                                                       unsigned long size,
                                                       unsigned long* done) mutable -> int {
                 // The first write stores half and reports success, so the save has to go on with
                 // the rest, and that next write fails. If the 11 bytes of "new content" come in
                 // one call, 5 are stored first.
                 if (++n == 1) return real(file, buffer, size / 2, done);
                 ::SetLastError(ERROR_DISK_FULL);
                 return FALSE;
             };
         },
         "cannot write " + path + ": " + diskFull},
        {"the flush fails", [](FileOps& o) { failFrom(o.flushFileBuffers, ERROR_IO_DEVICE); },
         "cannot write " + path + ": " + ioError},
        {"the close fails",
         [](FileOps& o) {
             o.closeHandle = [real = o.closeHandle](void* file) -> int {
                 // The handle is really closed although failure is reported. Left open, it could
                 // keep the temporary file from being removed.
                 real(file);
                 ::SetLastError(ERROR_IO_DEVICE);
                 return FALSE;
             };
         },
         "cannot write " + path + ": " + ioError},
        {"the replace fails", [](FileOps& o) { failFrom(o.replaceFile, ERROR_IO_DEVICE); },
         "cannot replace " + path + ": " + ioError},
        {"the replace fails while the file stays in use",
         [](FileOps& o) { failFrom(o.replaceFile, ERROR_SHARING_VIOLATION); },
         "cannot replace " + path + ": " + windowsErrorText(ERROR_SHARING_VIOLATION)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // A new set of calls for each case, so that one breakage does not carry over to the next.
        FileOps broken = systemFileOps();
        c.breakIt(broken);
        const FileWriteResult r = writeFileSafely(path, "new content", broken);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.warning, "");
        expectUntouched();
    }
}

TEST_F(SaveFault, ANewFileThatCannotBeMovedIntoPlaceLeavesNothing) {
    // There is no old file to replace here, so the new one gets its name by moveFileEx and not by
    // replaceFile. The message is worded the same for both.
    failFrom(ops.moveFileEx, ERROR_IO_DEVICE);
    const fs::path fresh = dir / "new.hth";
    EXPECT_EQ(writeFileSafely(fresh.string(), "new", ops).error,
              "cannot replace " + fresh.string() + ": " + ioError);
    expectUntouched();
}

TEST_F(SaveFault, AFileInUseForAMomentIsReplacedOnTheNextTry) {
    int calls = 0;
    ops.replaceFile = [&calls, real = ops.replaceFile](const wchar_t* replaced,
                                                       const wchar_t* replacement,
                                                       unsigned long flags) -> int {
        // Fails once without touching a file, then passes the call on. The count of 2 below shows
        // that the save tried once more and stopped as soon as that worked.
        if (++calls == 1) {
            ::SetLastError(ERROR_SHARING_VIOLATION);  // a virus scanner looking at it
            return FALSE;
        }
        return real(replaced, replacement, flags);
    };
    const FileWriteResult r = writeFileSafely(path, "new", ops);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(readRaw(target), "new");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth"}));
}

TEST_F(SaveFault, AFileSystemWithoutReplacingRenamesInstead) {
    // Unlike the I/O error above, which ends the save, this one says that the file system lacks
    // the operation. The save has to take another way to the same result.
    failFrom(ops.replaceFile, ERROR_NOT_SUPPORTED);
    const FileWriteResult r = writeFileSafely(path, "new", ops);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(readRaw(target), "new");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth"}));
}

// The replace call may fail after it took the old file away (without a
// backup file, Windows does not put it back): the new content must then
// still reach the target's name, or at least not be lost.
class ReplaceHalfDone : public SaveFault {
  protected:
    void SetUp() override {
        SaveFault::SetUp();
        // Deletes the old file for real and leaves the replacement where it is, so the new content
        // is then found only under the temporary name.
        ops.replaceFile = [](const wchar_t* replaced, const wchar_t*, unsigned long) -> int {
            ::DeleteFileW(replaced);
            ::SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
            return FALSE;
        };
    }
};

TEST_F(ReplaceHalfDone, TheNewFileIsMovedIntoPlaceWithAWarning) {
    const FileWriteResult r = writeFileSafely(path, "new", ops);
    EXPECT_TRUE(r.ok()) << r.error;
    // A successful ReplaceFile carries attributes and permissions of the old file over to the new
    // one, and a plain move does not. The content did arrive, so the error stays empty and the
    // loss goes into the warning.
    EXPECT_EQ(r.warning, path +
                             ": saved without what the old file had of attributes and "
                             "permissions (" +
                             windowsErrorText(ERROR_UNABLE_TO_MOVE_REPLACEMENT) + ")");
    EXPECT_EQ(readRaw(target), "new");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth"}));
}

TEST_F(ReplaceHalfDone, WhenTheMoveFailsTooTheTemporaryFileIsKeptAndNamed) {
    // Now neither way leads to the target's name. The old file is gone, so removing the temporary
    // file, as after other failures, would lose the only copy.
    failFrom(ops.moveFileEx, ERROR_IO_DEVICE);
    const FileWriteResult r = writeFileSafely(path, "new", ops);
    const std::string start =
        "cannot replace " + path + ": " + ioError + "; the new content is kept in ";
    // ASSERT and not EXPECT, because the rest of the message is used as a path from here on and
    // substr() throws when the text is shorter than `start`.
    ASSERT_EQ(r.error.substr(0, start.size()), start) << r.error;
    const std::string kept = r.error.substr(start.size());
    const std::string keptStart = utf8(dir) + "\\" + temporaryNamePrefix("a.hth");
    EXPECT_EQ(kept.substr(0, keptStart.size()), keptStart);
    EXPECT_EQ(kept.size(), keptStart.size() + 6);
    EXPECT_EQ(readRaw(pathFromUtf8(kept)), "new");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{utf8(pathFromUtf8(kept).filename())}));
}

// --- Links --------------------------------------------------------------------

// Windows reports a link as a reparse point, and opening it opens the file
// it ends at. The seam plays that for `link`, which ends at `real`: wine
// cannot make symbolic links.
void pretendLink(FileOps& ops, const fs::path& link, const fs::path& real) {
    const std::wstring linkName = link.native();
    ops.getFileAttributes = [=, real0 = ops.getFileAttributes](const wchar_t* p) -> unsigned long {
        // Comparing with a std::wstring compares the text and not the pointers. Nothing by this
        // name has to exist on disk.
        if (p == linkName) return FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
        return real0(p);
    };
    ops.createFile = [=, real0 = ops.createFile](const wchar_t* p, unsigned long access,
                                                 unsigned long share, unsigned long disposition,
                                                 unsigned long flags) -> void* {
        // An open of the link's name lands on `real` with the other arguments unchanged, so
        // opening a `real` that does not exist fails with the system's own error.
        return real0(p == linkName ? real.c_str() : p, access, share, disposition, flags);
    };
}

TEST_F(SaveFault, ALinkIsFollowedToTheFileItEndsAt) {
    fs::create_directory(dir / "data");
    const fs::path real = dir / "data" / "real.hth";
    writeRaw(real, "old");
    const fs::path link = dir / "link.hth";
    pretendLink(ops, link, real);
    const FileWriteResult r = writeFileSafely(link.string(), "new", ops);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(readRaw(real), "new");
    EXPECT_EQ(namesIn(dir / "data"), (std::set<std::string>{"real.hth"}));
    // link.hth exists only in the faked calls: had the save put a file in the link's place, the
    // name would appear here.
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth", "data"})) << "the link is kept";
}

TEST_F(SaveFault, ALinkToNothingIsRefused) {
    const fs::path link = dir / "link.hth";
    // The attributes say that the link exists while opening it finds nothing. That tells a dead
    // link from a name not yet taken, for which a new file would be made.
    pretendLink(ops, link, dir / "missing" / "real.hth");
    EXPECT_EQ(writeFileSafely(link.string(), "new", ops).error,
              "cannot save " + link.string() + ": it is a link to a file that does not exist");
    expectUntouched();
}

// --- Hard links ---------------------------------------------------------------

class HardLinked : public SaveFault {
  protected:
    void SetUp() override {
        // The file has to exist before it can get its second name. With two names, the saves in
        // these tests write in place and rely on a backup to undo a failure.
        SaveFault::SetUp();
        fs::create_hard_link(target, other);
    }
    void expectBothOld() {
        EXPECT_EQ(readRaw(target), "old");
        EXPECT_TRUE(fs::equivalent(target, other));
        EXPECT_EQ(linkCount(target), 2u);
    }
    // Makes writes to the target file go as `plan` says: for the n-th write,
    // plan(n) returns -1 (disk full, fail), 0 (half) or 1 (all).
    void planTargetWrites(std::function<int(int)> plan) {
        // The id is taken when the plan is made, before the save. Writing in place keeps it, so it
        // marks the writes to the target, while those to the backup pass through and do not count
        // in `n`.
        ops.writeFile = [id = fileId(target), plan, n = 0, real = ops.writeFile](
                            void* file, const void* buffer, unsigned long size,
                            unsigned long* done) mutable -> int {
            if (fileId(file) != id) return real(file, buffer, size, done);
            switch (plan(++n)) {
                case -1:
                    ::SetLastError(ERROR_DISK_FULL);
                    return FALSE;
                case 0:
                    return real(file, buffer, size / 2, done);
                default:
                    return real(file, buffer, size, done);
            }
        };
    }
    const fs::path other = dir / "b.hth";
    const std::string backupStart = utf8(dir) + "\\" + temporaryNamePrefix("a.hth") + "bak.";
};

TEST_F(HardLinked, AFailedWriteIsUndoneFromTheBackup) {
    // Write 1 stores half, 5 of 11 bytes if they come in one call, and write 2 fails. Later writes
    // succeed, so the old text can be put back; as it has only 3 bytes, the file must also be cut
    // to that length.
    planTargetWrites([](int n) { return n == 1 ? 0 : n == 2 ? -1 : 1; });
    const FileWriteResult r = writeFileSafely(path, "new content", ops);
    EXPECT_EQ(r.error, "cannot write " + path + ": " + diskFull + "; the old content was put back");
    expectBothOld();
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth", "b.hth"}));
}

TEST_F(HardLinked, WhenTheOldContentCannotBePutBackTheBackupIsKept) {
    // From the second write on all fail, so putting the old text back fails too, and the backup is
    // then the only whole copy of it.
    planTargetWrites([](int n) { return n == 1 ? 0 : -1; });
    const FileWriteResult r = writeFileSafely(path, "new content", ops);
    const std::string start =
        "cannot write " + path + ": " + diskFull + "; the old content is kept in ";
    ASSERT_EQ(r.error.substr(0, start.size()), start) << r.error;
    const std::string backup = r.error.substr(start.size());
    EXPECT_EQ(backup.substr(0, backupStart.size()), backupStart);
    EXPECT_EQ(backup.size(), backupStart.size() + 6);
    EXPECT_EQ(readRaw(pathFromUtf8(backup)), "old");
    EXPECT_EQ(namesIn(dir),
              (std::set<std::string>{"a.hth", "b.hth", utf8(pathFromUtf8(backup).filename())}));
}

TEST_F(HardLinked, AFailedBackupLeavesTheFileUntouched) {
    int calls = 0;
    // Fails for whatever file is written. The backup has to be written first, so one call and an
    // untouched target show that the save stops before it reaches the file itself.
    ops.writeFile = [&calls](void*, const void*, unsigned long, unsigned long*) -> int {
        ++calls;
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    };
    const FileWriteResult r = writeFileSafely(path, "new", ops);
    EXPECT_EQ(calls, 1);
    // The end of the backup's name is not known beforehand, so the message is checked at its start
    // and at its end.
    EXPECT_EQ(r.error.substr(0, ("cannot back up " + path + " to " + backupStart).size()),
              "cannot back up " + path + " to " + backupStart)
        << r.error;
    EXPECT_TRUE(r.error.ends_with(": " + diskFull)) << r.error;
    expectBothOld();
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth", "b.hth"}));
}

// --- Temporary files left behind ---------------------------------------------

TEST_F(AtomicFile, StaleTemporaryFilesOfTheTargetAreRemoved) {
    using namespace std::chrono_literals;
    for (const std::string target : {"a.hth", "Müller.hth"}) {
        SCOPED_TRACE(target);
        const fs::path d = dir / pathFromUtf8(target + ".d");
        fs::create_directory(d);
        const fs::path f = d / pathFromUtf8(target);
        writeRaw(f, "old");
        const std::string prefix = temporaryNamePrefix(target);
        // What this makes is 48 hours old, so its age would allow removal and only its name or
        // place can save it.
        const auto old = [&](const std::string& name) {
            writeRaw(d / pathFromUtf8(name), "partial");
            makeOld(d / pathFromUtf8(name), 48h);
        };
        old(prefix + "Ab12Zx");                                     // left behind: removed
        writeRaw(d / pathFromUtf8(prefix + "Fr3sh1"), "new");       // younger than the process
        old(temporaryNamePrefix("b.hth") + "Ab12Zx");               // another target's
        old(prefix + "Ab12Zx7");                                    // not the pattern
        old(prefix + "Ab12Z");                                      // not the pattern
        old(prefix + "Ab12Z-");                                     // not the pattern
        old(prefix + "bak.Ab12Zx");                                 // a backup is kept
        // substr(6) cuts off ".zr80-" and leaves the hash and its dot, so this name differs from a
        // stale one only in the missing dot at the start.
        old("zr80-" + prefix.substr(6) + "Ab12Zx");                 // not hidden
        fs::create_directory(d / pathFromUtf8(prefix + "D1r000"));  // not a file
        // Aged too, since a new folder would be kept for its age and not for being a folder.
        makeOld(d / pathFromUtf8(prefix + "D1r000"), 48h);
        fs::create_directory(d / "sub");  // another folder
        old("sub\\" + prefix + "Ab12Zx");
        // Taken before the save and with the target in it, so the folder must afterwards hold
        // exactly these names less the one stale file.
        std::set<std::string> before = namesIn(d);

        EXPECT_EQ(writeFileAtomically(utf8(f), "new"), "");
        EXPECT_EQ(readRaw(f), "new");
        before.erase(prefix + "Ab12Zx");
        EXPECT_EQ(namesIn(d), before);
        EXPECT_TRUE(fs::exists(d / "sub" / pathFromUtf8(prefix + "Ab12Zx")));
    }
}

}  // namespace
}  // namespace zr80
