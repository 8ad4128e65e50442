/*
 * Checks where the program's state folder lies, how an entry reaches both the screen log and the
 * log file, and which device traces stay on disk. The log and trace tests work in a temporary
 * folder of their own. Two of them pass a fixed clock, so that stamps and file names can be worked
 * out beforehand.
 */
#include "session/state_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/recording_ports.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

using testing_support::RecordingLog;
using testing_support::TempDir;

// A read error comes back as text in angle brackets, so a failing comparison shows the reason
// instead of an empty string.
std::string contentOf(const std::string& path) {
    std::string text, error;
    if (!readWholeFile(path, text, error)) return "<" + error + ">";
    return text;
}

#ifdef _WIN32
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
TEST(StateDirectory, FollowsTheXdgBaseDirectoryRules) {
    struct Case {
        const char* xdgStateHome;
        const char* home;
        std::string expected;
    };
    // An empty or relative first variable counts like an unset one, and the home folder takes
    // over. If that is missing or relative too, the result is empty rather than a path that
    // depends on the working directory.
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
    // The escape byte reaches the screen log unchanged but stands in the file as the four
    // characters \x1B. The quotation marks stay as they are in both.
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
    // A regular file stands where a folder is needed, so nothing can be created below it, whatever
    // rights the user running the test has.
    FileLog log(shown, temp.file("plain") + "/state");
    log.info("eins", true);
    log.info("zwei", true);
    log.info("drei", false);
    // The second text is compared with itself, so this fixes just its place and the count of four
    // lines. Its wording is checked next.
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
    for (int session = 0; session < 7; ++session) {
        // The clock captures t by value and stands still during a session. The 60 seconds added
        // afterwards give the next session's file a later name.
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
    ASSERT_EQ(files.size(), KeptTraces::kKeep);
    EXPECT_EQ(files.back(), newest);
    // The oldest file left is from session 2, at 120 seconds, so sessions 0 and 1 were dropped and
    // 2 to 6 remain. Hour and minute come from stampText, so the expected name follows its time
    // zone.
    EXPECT_EQ(std::filesystem::path(files.front()).filename().string().substr(0, 17),
              "2026-12-16_" + stampText(1797422400 + 120).substr(11, 2) +
                  stampText(1797422400 + 120).substr(14, 2) + "00");
    const std::string text = contentOf(newest);
    const std::size_t nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    const std::string first = text.substr(0, nl);
    EXPECT_TRUE(first.ends_with("> 005aff")) << first;
    EXPECT_NE(text.find("< 005aff\n"), std::string::npos) << text;
#ifndef _WIN32
    // For this user only (on Windows the rights of the user's folder apply).
    EXPECT_EQ(std::filesystem::status(keptTracesDirectory(state)).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
#endif
}

}  // namespace
}  // namespace zr80
