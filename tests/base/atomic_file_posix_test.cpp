// The safe save and the whole read where POSIX decides: modes and owners,
// pipes and devices, symbolic links, and the calls that fail on purpose.

#include "base/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "atomic_file_support.h"

namespace zr80 {
namespace {
namespace fs = std::filesystem;
using namespace atomic_file_support;

// Uses lstat, so a symbolic link is described itself and not its target. The structure starts
// zeroed: a failed call is reported, and the test goes on with zeros.
struct stat statOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// --- Writing and reading ----------------------------------------------------

TEST_F(AtomicFile, AReplacedFileKeepsItsPermissions) {
    const fs::path f = dir / "a.hth";
    EXPECT_EQ(writeFileAtomically(f.string(), "one\r\n"), "");
    // Set between the two saves, so that the second one finds a mode it has to carry over.
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(writeFileAtomically(f.string(), "two"), "");
    EXPECT_EQ(read(f), "two");
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "a replaced file keeps its permissions";
    // One entry in the folder means that no temporary file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFile, AFileWithoutAnyWriteBitIsNeverReplacedNotEvenByRoot) {
    // Through its name, a symbolic link and a second hard link: the rename,
    // the link's target and the write in place would each change it.
    const fs::path f = dir / "fest.hth";
    std::ofstream(f, std::ios::binary) << "kept";
    fs::create_symlink(f, dir / "link.hth");
    // None of these modes has a write bit, whatever they allow otherwise. Root passes the system's
    // own permission checks, so the refusal has to come from looking at the mode.
    for (const mode_t mode : {0444, 0500, 0000}) {
        ASSERT_EQ(::chmod(f.c_str(), mode), 0);
        for (const fs::path& name : {f, dir / "link.hth"}) {
            const FileWriteResult r = writeFileSafely(name.string(), "new");
            EXPECT_EQ(r.error, "cannot save " + name.string() +
                                   ": the file is read-only (it has no write permission)");
            EXPECT_EQ(statOf(f).st_mode & 07777, mode);
        }
        // Made only now, so that the two names above meet a file with a single hard link, and
        // removed again before the next round creates it anew.
        fs::create_hard_link(f, dir / "hard.hth");
        EXPECT_FALSE(writeFileSafely((dir / "hard.hth").string(), "new").ok());
        fs::remove(dir / "hard.hth");
        // Under mode 0000 an ordinary user could not read the file back.
        ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
        EXPECT_EQ(read(f), "kept");
    }
    // A single write bit, the group's, is enough.
    ASSERT_EQ(::chmod(f.c_str(), 0420), 0);
    // 0420 lets the owner only read, yet the save works: a rename needs write permission on the
    // folder, not on the old file.
    EXPECT_EQ(writeFileAtomically(f.string(), "new"), "");
    EXPECT_EQ(statOf(f).st_mode & 07777, 0420u);
    ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
    EXPECT_EQ(read(f), "new");
}

TEST_F(AtomicFile, ANewFileGetsTheUsualPermissions) {
    // The umask belongs to the whole process, so it is put back right after the save and before
    // anything is checked. 0666 without the bits of 027 leaves 0640.
    const mode_t previous = ::umask(027);
    const FileWriteResult r = writeFileSafely((dir / "new.hth").string(), "x");
    ::umask(previous);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.warning, "");
    EXPECT_EQ(statOf(dir / "new.hth").st_mode & 07777, 0640u);
}

TEST_F(AtomicFile, DevicesAndPipesAreNotReplaced) {
    const fs::path fifo = dir / "pipe.hth";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads from this pipe, so a plain open for writing would wait; the kind of file has to
    // be checked before that.
    EXPECT_EQ(writeFileAtomically(fifo.string(), "new"),
              "cannot save " + fifo.string() + ": it is not a regular file");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"pipe.hth"}));
}

// --- Reading: failures and sizes -------------------------------------------

TEST_F(AtomicFile, ShortAndInterruptedReadsStillReadEverything) {
    const fs::path f = dir / "a.hth";
    const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz";
    writeRaw(f, text);
    int calls = 0;
    std::string content, err;
    // EINTR says that a signal came before any data was delivered. The read has to be repeated,
    // and the text must come out without a gap or a repeated part.
    EXPECT_TRUE(
        readWholeFile(f.string(), content, err, kMaxReadSize, readFailingAt(2, calls, EINTR)))
        << err;
    EXPECT_EQ(content, text);
}

TEST_F(AtomicFile, EndlessDevicesAreRefused) {
    if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    std::string content = "before", err;
    // The device never reports an end, so the limit has to be applied to the bytes actually read
    // and not to a size asked for beforehand.
    EXPECT_FALSE(readWholeFile("/dev/zero", content, err));
    EXPECT_EQ(err, "/dev/zero is larger than 16 MiB");
    // A failed read leaves the caller's string as it was.
    EXPECT_EQ(content, "before");
}

TEST_F(AtomicFile, EndlessPipesAreRefused) {
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer end exists before the reader opens the pipe.
    const int writerFd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writerFd, 0);
    std::atomic<bool> stop{false};
    // Once the reader has stopped, the pipe fills up. The descriptor does not block, so write()
    // then fails instead of hanging, and the loop gets to see stop. As the descriptor is also open
    // for reading, the reader's leaving raises no SIGPIPE.
    std::thread writer([&] {
        const std::string chunk(4096, 'y');
        while (!stop)
            if (::write(writerFd, chunk.data(), chunk.size()) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::string content = "before", err;
    // The limit is 65536 bytes, that is 16 of the writer's chunks, so the error names 64 KiB.
    const bool read = readWholeFile(fifo.string(), content, err, 64 * 1024);
    // The thread has to end before its descriptor is closed, and before the checks below.
    stop = true;
    writer.join();
    ::close(writerFd);
    EXPECT_FALSE(read);
    EXPECT_EQ(err, fifo.string() + " is larger than 64 KiB");
    EXPECT_EQ(content, "before");
}

TEST_F(AtomicFile, APipeWithoutWriterDoesNotWaitForEver) {
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string content = "before", err;
    // A plain open for reading would wait here until a writer came. Without one the pipe counts as
    // ended, so the read succeeds with nothing, and "before" is replaced by the empty text.
    EXPECT_TRUE(readWholeFile(fifo.string(), content, err)) << err;
    EXPECT_EQ(content, "");
}

// --- Fault injection on save ---------------------------------------------------

class SaveFault : public AtomicFile {
  protected:
    // Every test of this fixture starts with an existing target that holds "old".
    void SetUp() override { writeRaw(target, "old"); }
    // The old file is untouched and nothing else is left in the folder.
    void expectUntouched() {
        EXPECT_EQ(readRaw(target), "old");
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth"}));
    }
    // The order matters: path is made from target, and target from the base class's dir, which
    // exists by then.
    const fs::path target = dir / "a.hth";
    const std::string path = target.string();
    // Starts with the real system calls. A test replaces the one or two it needs, and the rest of
    // the save runs for real.
    FileOps ops = systemFileOps();
};

TEST_F(SaveFault, AFailedChmodFailsTheSave) {
    ops.fchmod = [](int, mode_t) {
        errno = EPERM;
        return -1;
    };
    const FileWriteResult r = writeFileSafely(path, "new", ops);
    EXPECT_EQ(r.error, "cannot set the permissions of " + path + ": Operation not permitted");
    expectUntouched();
}

TEST_F(SaveFault, AnOwnerThatCannotBeKeptIsAWarning) {
    // The old file seems to belong to someone else, and the process may not
    // give the new one to them.
    const struct stat real = statOf(target);
    // Only the target's ids are shifted, each by one: a file of 1000:1000 looks like 1001:1001.
    // Other paths report their true owner. The save therefore sees a difference and tries to hand
    // the new file over.
    ops.lstat = [this](const char* p, struct stat* st) {
        const int r = ::lstat(p, st);
        if (r == 0 && p == path) {
            st->st_uid += 1;
            st->st_gid += 1;
        }
        return r;
    };
    int calls = 0;
    ops.fchown = [&calls](int, uid_t, gid_t) {
        ++calls;
        errno = EPERM;
        return -1;
    };
    const FileWriteResult r = writeFileSafely(path, "new", ops);
    EXPECT_TRUE(r.ok()) << r.error;
    // The ids before the arrow are the pretended ones, those after it the real ones the new file
    // ends up with.
    EXPECT_EQ(r.warning,
              path + ": owner and group could not be kept (" + std::to_string(real.st_uid + 1) +
                  ":" + std::to_string(real.st_gid + 1) + " → now " + std::to_string(real.st_uid) +
                  ":" + std::to_string(real.st_gid) + "): Operation not permitted");
    EXPECT_EQ(calls, 2) << "owner and group, then the group alone";
    EXPECT_EQ(readRaw(target), "new");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth"}));
}

TEST_F(SaveFault, OtherChownFailuresFailTheSave) {
    ops.lstat = [this](const char* p, struct stat* st) {
        const int r = ::lstat(p, st);
        if (r == 0 && p == path) st->st_uid += 1;
        return r;
    };
    // EIO is not a refusal for lack of rights, so it must not be softened into a warning as EPERM
    // is.
    ops.fchown = [](int, uid_t, gid_t) {
        errno = EIO;
        return -1;
    };
    const FileWriteResult r = writeFileSafely(path, "new", ops);
    EXPECT_EQ(r.error, "cannot keep the owner and group of " + path + ": Input/output error");
    EXPECT_EQ(r.warning, "");
    expectUntouched();
}

TEST_F(SaveFault, ADiskFullHalfwayFailsTheSave) {
    int calls = 0;
    // The first call takes 5 of the 11 bytes and succeeds. A short write is no error, so the save
    // has to ask again for the other 6, and only that second call fails.
    ops.write = [&calls](int fd, const void* buffer, std::size_t size) -> ssize_t {
        if (++calls == 1) return ::write(fd, buffer, size / 2);
        errno = ENOSPC;
        return -1;
    };
    const FileWriteResult r = writeFileSafely(path, "new content", ops);
    EXPECT_EQ(r.error, "cannot write " + path + ": No space left on device");
    EXPECT_EQ(calls, 2);
    expectUntouched();
}

TEST_F(SaveFault, AFailedFsyncFailsTheSave) {
    // Without a successful fsync the new content may not be on the disk, so the old file must not
    // be replaced yet.
    ops.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(writeFileSafely(path, "new", ops).error,
              "cannot write " + path + ": Input/output error");
    expectUntouched();
}

TEST_F(SaveFault, AFailedCloseFailsTheSave) {
    // Closes the descriptor for real, so that none leaks, and then reports a failure. Some file
    // systems tell of a lost write only at this point.
    ops.close = [](int fd) {
        ::close(fd);
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(writeFileSafely(path, "new", ops).error,
              "cannot write " + path + ": Input/output error");
    expectUntouched();
}

TEST_F(SaveFault, AFailedRenameFailsTheSave) {
    // By now the new content is complete under its temporary name, so expectUntouched() also shows
    // that this file is cleaned up.
    ops.rename = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(writeFileSafely(path, "new", ops).error,
              "cannot replace " + path + ": Input/output error");
    expectUntouched();
}

// --- Symbolic links -------------------------------------------------------

TEST_F(AtomicFile, SavingThroughSymbolicLinksWritesTheirTarget) {
    // top -> (absolute) links/a -> b -> ../data/real.hth
    fs::create_directories(dir / "links");
    fs::create_directories(dir / "data");
    writeRaw(dir / "data" / "real.hth", "old");
    fs::permissions(dir / "data" / "real.hth", fs::perms(0640));
    // A relative target counts from the folder its link lies in, not from the working directory or
    // the first link: "b" means links/b, and "../data" leads from links to the data folder.
    fs::create_symlink("../data/real.hth", dir / "links" / "b");
    fs::create_symlink("b", dir / "links" / "a");
    fs::create_symlink(dir / "links" / "a", dir / "top");

    const FileWriteResult r = writeFileSafely((dir / "top").string(), "new");
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(readRaw(dir / "data" / "real.hth"), "new");
    EXPECT_EQ(statOf(dir / "data" / "real.hth").st_mode & 07777, 0640u);
    // The links must still be links with the same text; a rename onto one of the names would have
    // put a regular file there.
    EXPECT_EQ(fs::read_symlink(dir / "top"), dir / "links" / "a");
    EXPECT_EQ(fs::read_symlink(dir / "links" / "a"), "b");
    EXPECT_EQ(fs::read_symlink(dir / "links" / "b"), "../data/real.hth");
    EXPECT_EQ(namesIn(dir / "data"), (std::set<std::string>{"real.hth"}));
    EXPECT_EQ(namesIn(dir / "links"), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"data", "links", "top"}));
}

// The target does not exist, so it can be found only by reading the link's text.
TEST_F(AtomicFile, SavingThroughADanglingLinkCreatesItsTarget) {
    fs::create_symlink("new.hth", dir / "link.hth");
    EXPECT_EQ(writeFileAtomically((dir / "link.hth").string(), "new"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link.hth"));
    EXPECT_EQ(readRaw(dir / "new.hth"), "new");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"link.hth", "new.hth"}));
}

TEST_F(AtomicFile, AtMostFortyLinksAreFollowed) {
    // l0 -> l1 -> ... -> l40 -> real.hth
    writeRaw(dir / "real.hth", "old");
    // Makes 41 links, l0 to l40, and only the last one points to the file.
    for (int i = 0; i <= 40; ++i)
        fs::create_symlink(i == 40 ? "real.hth" : "l" + std::to_string(i + 1),
                           dir / ("l" + std::to_string(i)));
    // From l1 the way takes 40 links, l1 to l40, which is just allowed. From l0 it takes 41 and is
    // refused, and the content "forty" stays.
    EXPECT_EQ(writeFileAtomically((dir / "l1").string(), "forty"), "");
    EXPECT_EQ(readRaw(dir / "real.hth"), "forty");
    EXPECT_EQ(writeFileAtomically((dir / "l0").string(), "forty-one"),
              "cannot save " + (dir / "l0").string() + ": Too many levels of symbolic links");
    EXPECT_EQ(readRaw(dir / "real.hth"), "forty");
    // The 41 links and the file itself, with no temporary file among them.
    EXPECT_EQ(namesIn(dir).size(), 42u);
}

TEST_F(AtomicFile, ALinkLoopFailsWithAReason) {
    // The two links point at each other, so following them never reaches a file. The limit on
    // links ends the walk, and neither link is changed.
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    EXPECT_EQ(writeFileAtomically((dir / "a").string(), "x"),
              "cannot save " + (dir / "a").string() + ": Too many levels of symbolic links");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a", "b"}));
}

// --- Hard links -----------------------------------------------------------

class HardLinked : public SaveFault {
  protected:
    void SetUp() override {
        // The base fixture has to write the target first, as a hard link needs an existing file.
        SaveFault::SetUp();
        fs::create_hard_link(target, other);
    }
    // A rename would give the target a new inode and leave the second name with the old one. The
    // shared inode and the count of 2 show that the pair was not split.
    void expectBothOld() {
        EXPECT_EQ(readRaw(target), "old");
        EXPECT_TRUE(fs::equivalent(target, other));
        EXPECT_EQ(fs::hard_link_count(target), 2u);
    }
    // Makes writes to the target file (by its inode) go as `plan` says:
    // for the n-th write, plan(n) returns -1 (full, fail), 0 (half) or 1 (all).
    void planTargetWrites(std::function<int(int)> plan) {
        // write() is given a descriptor and no name, so the target is recognised by its inode. The
        // backup is another file and is written normally, without being counted in n.
        const ino_t inode = statOf(target).st_ino;
        ops.write = [inode, plan, n = 0](int fd, const void* buffer,
                                         std::size_t size) mutable -> ssize_t {
            struct stat st {};
            if (::fstat(fd, &st) != 0 || st.st_ino != inode) return ::write(fd, buffer, size);
            switch (plan(++n)) {
                case -1:
                    errno = ENOSPC;
                    return -1;
                case 0:
                    return ::write(fd, buffer, size / 2);
                default:
                    return ::write(fd, buffer, size);
            }
        };
    }
    const fs::path other = dir / "b.hth";
    // The backup's name goes on after this with characters chosen at run time, so the tests
    // compare only the beginning.
    const std::string backupStart = (dir / (temporaryNamePrefix("a.hth") + "bak.")).string();
};

TEST_F(HardLinked, AFailedWriteIsUndoneFromTheBackup) {
    // The first write puts down 5 of 11 bytes and the second fails, which leaves the target
    // damaged. From the third on writes work again, and these put the old content back. The backup
    // is then no longer needed and must be gone.
    planTargetWrites([](int n) { return n == 1 ? 0 : n == 2 ? -1 : 1; });
    const FileWriteResult r = writeFileSafely(path, "new content", ops);
    EXPECT_EQ(r.error,
              "cannot write " + path + ": No space left on device; the old content was put back");
    expectBothOld();
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth", "b.hth"}));
}

TEST_F(HardLinked, WhenTheOldContentCannotBePutBackTheBackupIsKept) {
    // After the first half every further write to the target fails, including those meant to put
    // the old content back, so the backup is the only whole copy left.
    planTargetWrites([](int n) { return n == 1 ? 0 : -1; });
    const FileWriteResult r = writeFileSafely(path, "new content", ops);
    const std::string start =
        "cannot write " + path + ": No space left on device; the old content is kept in ";
    ASSERT_EQ(r.error.substr(0, start.size()), start) << r.error;
    // The rest of the message is the backup's full path, which is how the user learns where the
    // old content is.
    const std::string backup = r.error.substr(start.size());
    EXPECT_EQ(backup.substr(0, backupStart.size()), backupStart);
    EXPECT_EQ(backup.size(), backupStart.size() + 6);
    EXPECT_EQ(readRaw(backup), "old");
    EXPECT_EQ(namesIn(dir),
              (std::set<std::string>{"a.hth", "b.hth", fs::path(backup).filename().string()}));
}

TEST_F(HardLinked, AFailedBackupLeavesTheFileUntouched) {
    int calls = 0;
    // Fails for whichever file it is given. The single call counted below is the one to the
    // backup: after its failure the target must not be written to at all.
    ops.write = [&calls](int, const void*, std::size_t) -> ssize_t {
        ++calls;
        errno = ENOSPC;
        return -1;
    };
    const FileWriteResult r = writeFileSafely(path, "new", ops);
    EXPECT_EQ(calls, 1);
    // The full name of the backup is not known in advance, so only the beginning and the end of
    // the message are compared.
    EXPECT_EQ(r.error.substr(0, ("cannot back up " + path + " to " + backupStart).size()),
              "cannot back up " + path + " to " + backupStart)
        << r.error;
    const std::string end = ": No space left on device";
    EXPECT_EQ(r.error.substr(r.error.size() - end.size()), end);
    expectBothOld();
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a.hth", "b.hth"}));
}

// --- Owner and group ------------------------------------------------------

TEST_F(AtomicFile, AReplacedFileKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    const fs::path f = dir / "shared.hth";
    const fs::path setuid = dir / "setuid.hhx";
    writeRaw(f, "old");
    writeRaw(setuid, "old");
    ASSERT_EQ(::chown(f.c_str(), nobody, nogroup), 0);
    ASSERT_EQ(::chmod(f.c_str(), 0660), 0);
    ASSERT_EQ(::chown(setuid.c_str(), nobody, nogroup), 0);
    // The mode is set after the owner, because a change of owner can clear the set-user-ID bit.
    // The save has to keep the same order, or 04750 would come out as 0750.
    ASSERT_EQ(::chmod(setuid.c_str(), 04750), 0);

    for (const fs::path& p : {f, setuid}) {
        const FileWriteResult r = writeFileSafely(p.string(), "new");
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.warning, "");
        EXPECT_EQ(readRaw(p), "new");
        const struct stat st = statOf(p);
        EXPECT_EQ(st.st_uid, nobody) << p;
        EXPECT_EQ(st.st_gid, nogroup) << p;
    }
    EXPECT_EQ(statOf(f).st_mode & 07777, 0660u);
    EXPECT_EQ(statOf(setuid).st_mode & 07777, 04750u) << "the mode is set after the owner";
}

// --- Temporary files left behind ------------------------------------------

TEST_F(AtomicFile, StaleTemporaryFilesOfTheTargetAreRemoved) {
    using namespace std::chrono_literals;
    const fs::path f = dir / "a.hth";
    writeRaw(f, "old");
    const std::string prefix = temporaryNamePrefix("a.hth");
    // Writing sets a fresh time, so the file is aged afterwards. With 48 hours behind it, it is
    // spared for its name, kind, place or owner and not for its age.
    const auto old = [&](const std::string& name, const std::string& content = "partial") {
        writeRaw(dir / name, content);
        makeOld(dir / name, 48h);
    };
    old(prefix + "Ab12Zx");                           // left behind: removed
    writeRaw(dir / (prefix + "Fr3sh1"), "new");       // younger than the process
    old(temporaryNamePrefix("b.hth") + "Ab12Zx");     // another target's
    // These three miss the pattern narrowly: one character too many, one too few, and one that is
    // neither letter nor digit.
    old(prefix + "Ab12Zx7");                          // not the pattern
    old(prefix + "Ab12Z");                            // not the pattern
    old(prefix + "Ab12Z-");                           // not the pattern
    old(prefix + "bak.Ab12Zx");                       // a backup is kept
    old("zr80-" + prefix.substr(6) + "Ab12Zx");       // not hidden
    fs::create_directory(dir / (prefix + "D1r000"));  // not a regular file
    makeOld(dir / (prefix + "D1r000"), 48h);
    fs::create_symlink("a.hth", dir / (prefix + "L1nk00"));  // not a regular file
    makeOld(dir / (prefix + "L1nk00"), 48h);
    fs::create_directory(dir / "sub");  // another folder
    old("sub/" + prefix + "Ab12Zx");
    const bool root = ::geteuid() == 0;
    // Only root can give a file away, so this case is left out for other users.
    if (root) {  // someone else's
        old(prefix + "N0b0dy");
        ASSERT_EQ(::lchown((dir / (prefix + "N0b0dy")).c_str(), 65534, 65534), 0);
        makeOld(dir / (prefix + "N0b0dy"), 48h);
    }
    // Taken after all the files are in place: the save may remove exactly one name from this set
    // and add none.
    std::set<std::string> before = namesIn(dir);

    EXPECT_EQ(writeFileAtomically(f.string(), "new"), "");
    EXPECT_EQ(readRaw(f), "new");
    before.erase(prefix + "Ab12Zx");
    EXPECT_EQ(namesIn(dir), before);
    EXPECT_TRUE(fs::exists(dir / "sub" / (prefix + "Ab12Zx")));
    EXPECT_EQ(readRaw(dir / (prefix + "L1nk00")), "new") << "the link was not followed";
}

}  // namespace
}  // namespace zr80
