/*
 * Checks where the program's state is kept, how its log is written, and how the traces of past
 * sessions are kept and pruned. The log and trace tests work in a temporary folder and read the
 * files back; where names or stamps are compared, the clock is passed in and fixed. The last test
 * needs two sessions open at once: OtherProgram holds one, in a forked child outside Windows,
 * while the test begins and closes its own around it. So it shows that pruning spares a session
 * still running and takes it once it has ended or was killed.
 */
#include "session/state_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/recording_ports.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zr80 {
namespace {

using testing_support::RecordingLog;
using testing_support::TempDir;

// A failed read gives its reason in angle brackets, so that it shows in the comparison instead of
// passing for an empty file.
std::string contentOf(const std::string& path) {
    std::string text, error;
    if (!readWholeFile(path, text, error)) return "<" + error + ">";
    return text;
}

#ifdef _WIN32
// Only an absolute path serves as the base. A relative, empty or unset value gives an empty
// result, not a folder under the working directory.
TEST(StateDirectory, IsTheProgramsFolderInTheLocalApplicationData) {
    struct Case {
        const char* localAppData;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\Users\\tech\\AppData\\Local", "C:\\Users\\tech\\AppData\\Local\\zr80-config"},
        {"C:\\Users\\Müller\\AppData\\Local", "C:\\Users\\Müller\\AppData\\Local\\zr80-config"},
        {"relative\\Local", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stateDirectory(c.localAppData), c.expected)
            << (c.localAppData ? c.localAppData : "(unset)");
}
#else
// An absolute state folder wins. Where it is relative, empty or unset, .local/state under the home
// folder is taken, and without an absolute home folder the result is empty.
TEST(StateDirectory, FollowsTheXdgBaseDirectoryRules) {
    struct Case {
        const char* xdgStateHome;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/xdg/state", "/home/tech", "/xdg/state/zr80-config"},
        {"relative/state", "/home/tech", "/home/tech/.local/state/zr80-config"},
        {"", "/home/tech", "/home/tech/.local/state/zr80-config"},
        {nullptr, "/home/tech", "/home/tech/.local/state/zr80-config"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stateDirectory(c.xdgStateHome, c.home), c.expected)
            << (c.xdgStateHome ? c.xdgStateHome : "(unset)") << " "
            << (c.home ? c.home : "(unset)");
}
#endif

TEST(FileLog, ShowsEveryEntryAndKeepsItEscapedInTheFile) {
    TempDir temp;
    RecordingLog shown;
    FileLog log(shown, temp.path().string(), [] { return std::time_t{1797422400}; });
    // The name holds a real escape character: the hex escape ends at the dot, which is no hex
    // digit. The shown entry keeps that one character, while the file gets the four characters
    // \x1B in its place.
    log.info("Datei \"a\x1B.hth\" geladen", true);
    log.info("Hinweis", false);
    ASSERT_EQ(shown.lines.size(), 2u);
    EXPECT_EQ(shown.lines[0].text, "Datei \"a\x1B.hth\" geladen");
    const std::string stamp = stampText(1797422400);
    EXPECT_EQ(contentOf(log.path()),
              stamp + " Datei \"a\\x1B.hth\" geladen\n" + stamp + " Hinweis\n");
}

TEST(FileLog, ALogFileThatCannotBeWrittenIsSaidOnceOnScreen) {
    TempDir temp;
    std::ofstream(temp.file("plain"), std::ios::binary) << "x";
    RecordingLog shown;
    // A plain file stands where the parent folder would be, so the state folder cannot be created,
    // whatever rights the test runs with.
    FileLog log(shown, temp.file("plain") + "/state");
    log.info("eins", true);
    log.info("zwei", true);
    log.info("drei", false);
    // The complaint is put into the expected list from the log itself, because only its place and
    // number matter here: once, right after "eins", and not again after "zwei" or "drei". Its
    // wording is checked next.
    ASSERT_EQ(shown.texts(),
              (std::vector<std::string>{"eins", shown.lines[1].text, "zwei", "drei"}));
    EXPECT_NE(shown.lines[1].text.find("Protokolldatei kann nicht geschrieben werden"),
              std::string::npos)
        << shown.all();
}

TEST(KeptTraces, KeepTheLastSessionsInTheFormatOfTheTrace) {
    TempDir temp;
    const std::string state = temp.path().string();
    std::array<std::uint8_t, 3> report{0x00, 0x5A, 0xFF};
    std::time_t t = 1797422400;
    std::string newest;
    // Seven sessions, a minute apart, each closed before the next begins.
    for (int session = 0; session < 7; ++session) {
        KeptTraces kept(state, {}, [t] { return t; });
        EXPECT_EQ(kept.path(), "");  // nothing is begun before a report
        kept.record('>', report.data(), report.size());
        kept.record('<', report.data(), report.size());
        newest = kept.path();
        t += 60;
    }
    // A session without a report leaves no file.
    {
        KeptTraces idle(state, {}, [t] { return t; });
    }
    const std::vector<std::string> files = keptTraceFiles(state);
    // The list runs from the oldest to the newest. Of the sessions at +0 to +360 seconds the first
    // two must be gone, so the front is the one begun at +120.
    ASSERT_EQ(files.size(), KeptTraces::kKeep);
    EXPECT_EQ(files.back(), newest);
    // The 17 characters are the date, an underscore and the time without colons: 10 + 1 + 6. Hours
    // and minutes are cut from stampText at 11 and 14, so file name and log stamp must agree;
    // steps of 60 seconds leave the seconds at 00.
    EXPECT_EQ(std::filesystem::path(files.front()).filename().string().substr(0, 17),
              "2026-12-16_" + stampText(1797422400 + 120).substr(11, 2) +
                  stampText(1797422400 + 120).substr(14, 2) + "00");
    const std::string text = contentOf(newest);
    const std::size_t nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    const std::string first = text.substr(0, nl);
    // Only the end of the line is compared: the direction and the bytes in lower-case hex, so 00
    // 5A FF gives 005aff.
    EXPECT_TRUE(first.ends_with("> 005aff")) << first;
    EXPECT_NE(text.find("< 005aff\n"), std::string::npos) << text;
#ifndef _WIN32
    // For this user only (on Windows the rights of the user's folder apply).
    EXPECT_EQ(std::filesystem::status(keptTracesDirectory(state)).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
#endif
}

// A session of another program, begun at `t` with one report, that runs
// until end() or kill(). On Linux a child process; on Windows, where the
// lock file is kept by the share mode of its handle, a second session of
// this process shows the same.
class OtherProgram {
  public:
    // Returns once the session has recorded its report and its path is known, so the caller can
    // begin other sessions at once. If a pipe or the fork fails, path() stays empty, which the
    // test checks first.
    OtherProgram(const std::string& state, std::time_t t) {
#ifdef _WIN32
        kept_ = std::make_unique<KeptTraces>(state, FileFailure{}, [t] { return t; });
        const std::array<std::uint8_t, 2> report{0x00, 0x42};
        kept_->record('>', report.data(), report.size());
        path_ = kept_->path();
#else
        // The path comes back through "up". Nothing is ever written to "down": its closing tells
        // the child to end.
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        pid_ = ::fork();
        // Each side closes the ends it does not use. A child that kept its copy of down[1] would
        // hold its own pipe open and never read the end of it.
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            {
                // The block closes the session before _exit, which runs no destructors. _exit is
                // used because the child has copies of the test program's buffers and exit
                // handlers, which must not be flushed or run twice.
                KeptTraces kept(state, {}, [t] { return t; });
                const std::array<std::uint8_t, 2> report{0x00, 0x42};
                kept.record('>', report.data(), report.size());
                const std::string path = kept.path();
                if (::write(up[1], path.data(), path.size()) < 0) ::_exit(1);
                ::close(up[1]);
                char c = 0;
                while (::read(down[0], &c, 1) < 0 && errno == EINTR) {
                }
            }
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        running_ = down[1];
        char buf[4096];
        ssize_t n = 0;
        // The path has no length in front; it is complete when the child closes its end and read
        // gives 0. An interrupted read is repeated.
        while ((n = ::read(up[0], buf, sizeof buf)) != 0)
            if (n > 0)
                path_.append(buf, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;
        ::close(up[0]);
#endif
    }
    // Fine after end() or kill() too: a closed descriptor and a reaped child are both marked by
    // -1.
    ~OtherProgram() {
        end();
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Its trace, once it has begun.
    const std::string& path() const {
        return path_;
    }

    // Ends as a program ends: its session closes.
    void end() {
#ifdef _WIN32
        kept_.reset();
#else
        // Close first, then wait. The child leaves its read only when the pipe closes, so the
        // other order would wait for ever.
        if (running_ >= 0) ::close(running_);
        running_ = -1;
        reap();
#endif
    }

#ifndef _WIN32
    // Ends without a word: nothing of the session closes but what the
    // system closes.
    void kill() {
        // SIGKILL cannot be caught, so the session's destructor does not run. The guard matters: a
        // pid of -1 would signal every process the user may signal.
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        reap();
        end();
    }
#endif

  private:
#ifdef _WIN32
    std::unique_ptr<KeptTraces> kept_;
#else
    void reap() {
        // Without this, waitpid with -1 would wait for any child of the test program.
        if (pid_ <= 0) return;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    pid_t pid_ = -1;
    int running_ = -1;
#endif
    std::string path_;
};

bool hasLockFiles(const std::string& state) {
    for (const auto& entry : std::filesystem::directory_iterator(keptTracesDirectory(state)))
        if (entry.path().extension() == ".lock") return true;
    return false;
}

TEST(KeptTraces, TheSessionOfAProgramStillRunningIsNotPruned) {
    struct Case {
        const char* how;
        bool killed;
    };
    const Case cases[] = {
        {"the other program ends", false},
#ifndef _WIN32
        {"the other program is killed", true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TempDir temp;
        const std::string state = temp.path().string();
        const std::array<std::uint8_t, 3> report{0x00, 0x5A, 0xFF};
        std::time_t t = 1797422400;
        // Each call is one whole session, begun a minute after the last and closed on return; only
        // its path is handed out.
        const auto session = [&] {
            t += 60;
            KeptTraces kept(state, {}, [now = t] { return now; });
            kept.record('>', report.data(), report.size());
            return kept.path();
        };
        OtherProgram other(state, t);
        ASSERT_FALSE(other.path().empty());
        std::vector<std::string> mine;
        // One session more than is kept, so that one of this program's own has to go while the
        // older one of the other program stays.
        for (std::size_t k = 0; k <= KeptTraces::kKeep; ++k)
            mine.push_back(session());
        // The oldest of all runs on: kept beside the last sessions of this
        // program, whose oldest went.
        std::vector<std::string> expected{other.path()};
        expected.insert(expected.end(), mine.begin() + 1, mine.end());
        EXPECT_EQ(keptTraceFiles(state), expected);
        EXPECT_TRUE(std::filesystem::exists(KeptTraces::lockPath(other.path())));

#ifndef _WIN32
        if (c.killed)
            other.kill();
        else
#endif
            other.end();
        // After a kill the lock file is still there, though nobody holds it. The next session must
        // therefore not take the mere file for a running program.
        EXPECT_EQ(std::filesystem::exists(KeptTraces::lockPath(other.path())), c.killed)
            << "a session that ends removes its lock file";
        // Ended, it goes with the next session begun.
        mine.push_back(session());
        // This program has now begun kKeep + 2 sessions. The other program's trace goes, and
        // mine[1] with it.
        EXPECT_EQ(keptTraceFiles(state),
                  std::vector<std::string>(mine.end() - KeptTraces::kKeep, mine.end()));
        EXPECT_FALSE(hasLockFiles(state)) << "no lock file of an ended session is left";
    }
}

}  // namespace
}  // namespace zr80
