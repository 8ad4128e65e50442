/*
 * Runs zr80ctl's commands inside the test process and compares exit status, standard output and
 * standard error with fixed texts. Commands given no file answer for the system the program starts
 * with, so the expected names and numbers are those of a new system with a Master and one Slave.
 * Tests that need a file first let `new` write one into the test's own directory, then load it,
 * damage it or try to write elsewhere. Status 2 stands for a mistake in the arguments, 1 for a
 * file that cannot be read or written, and 0 can still come with a warning on standard error.
 */
#include "cli/commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli_run.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "base/shared_folder.h"
#include "support/other_user.h"
#endif

namespace zr80::cli {
namespace {

using namespace zr80::cli::testing;

// Two blanks of indentation stand for one level of depth, and a tab divides caption from content.
// The fixed positions in the list hold only while no visible node is added before them.
TEST(CliTree, PrintsVisibleNodesIndentedWithContentColumn) {
    const CliRun r = run({"tree"});
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto l = lines(r.out);
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0], "System\tnew system") << "the names \"new file\" gives";
    EXPECT_EQ(l[1], "  Projektinformationen\tAuftrag: A00000000  Kunde: D01000");
    EXPECT_EQ(l[2], "    AuftragNr\tA00000000");
    EXPECT_EQ(l[11], "  HF\t869.500.000Hz / 0 dBm / sf9  / 250kHz / CKF:1.25 / lora");
    EXPECT_EQ(l[13], "      Frequenz 868MHz Band\t869.500.000 Hz");
    // 27 lines for the system part and 17 for each of two devices make 61. The Master therefore
    // stands at index 27, which the test of control characters relies on.
    EXPECT_EQ(l.size(), 27u + 2u * 17u) << "system part and two devices with a base module each";
    // myID is a hidden node: it must stay out here and appears only with --all, as the next test
    // shows.
    EXPECT_EQ(r.out.find("myID"), std::string::npos);
}

TEST(CliTree, IdsAndAllAddTheTestColumnAndHiddenNodes) {
    const auto ids = lines(run({"tree", "--ids"}).out);
    // The third column gives the node's index after "i:" and its cell address after "a:", the same
    // two values JSON calls "index" and "addr".
    EXPECT_EQ(ids[0], "System\tnew system\ti:0 a:164");
    const CliRun all = run({"tree", "--all", "--ids"});
    ASSERT_EQ(all.rc, 0);
    const auto l = lines(all.out);
    // Hidden nodes are looked up as whole lines, so indentation and both tabs count but the
    // position does not. Six blanks are depth 3, which the JSON test expects for the same node.
    EXPECT_NE(
        std::find(l.begin(), l.end(), "      myID\tindividuell ai 2050 und neu: 2\ti:2050 a:2433"),
        l.end());
    EXPECT_NE(std::find(l.begin(), l.end(),
                        "        Typ dig/ana\tindividuell ai 2065 und neu: 17\ti:2065 a:2449"),
              l.end());
    // No indentation: the last node with --all is at depth 0 again, after the devices.
    EXPECT_EQ(l.back(), "F_smooth_ana\tgemeinsam mit index 50\ti:50 a:98");
}

TEST(CliTree, JsonHasOneObjectPerNodeWithItsKeys) {
    const CliRun r = run({"tree", "--json", "--all"});
    ASSERT_EQ(r.rc, 0);
    // The brackets have lines of their own; the end of the output is checked below, where a comma
    // after the last object would show.
    EXPECT_EQ(r.out.substr(0, 2), "[\n");
    EXPECT_NE(
        r.out.find(
            R"({"depth":0,"caption":"System","content":"new system","index":0,"addr":164,"kind":2,"visible":true})"),
        std::string::npos);
    EXPECT_NE(
        r.out.find(
            R"({"depth":3,"caption":"myID","content":"individuell ai 2050 und neu: 2","index":2050,"addr":2433,"kind":1,"visible":false})"),
        std::string::npos);
    EXPECT_NE(r.out.find(R"("caption":"kürzester Sendungstakt")"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "}\n]\n");
}

TEST(CliCells, PrintsTheImageOfTheStartedSystem) {
    const CliRun r = run({"cells", "90-92"});
    ASSERT_EQ(r.rc, 0);
    // Both ends of a range belong to it: 90-92 gives three lines.
    EXPECT_EQ(r.out, "90 14\n91 2\n92 400\n");
    EXPECT_EQ(run({"cells", "256"}).out, "256 4097\n");
    // 67583 is the last cell of 67584, counted from 0. The usage test has 67584 refused.
    EXPECT_EQ(run({"cells", "67583", "--json"}).out, "{\"67583\":0}\n");
    EXPECT_EQ(run({"cells", "94-95", "--json"}).out, "{\"94\":200,\"95\":50}\n");
}

// A mistake found in the arguments gives status 2, nothing on standard output and one line on
// standard error, so a script reading the output never takes a message for data.
TEST(CliUsage, MistakesExitTwoWithOneLine) {
    // The element type is written out because nested braces have none that could be deduced. The
    // last entry puts a bad action behind a good one: a valid start must not get the rest
    // accepted.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"frobnicate"},
             {"tree", "--bogus"},
             {"tree", "a.hth", "b.hth"},
             {"cells"},
             {"cells", "abc"},
             {"cells", "5-3"},
             {"cells", "67584"},
             {"cells", "1-2-3"},
             {"cells", "-5"},
             {"cells", "x.hth", "1", "2"},
             {"new"},
             {"timing", "--csv"},
             // edit checks its actions before it reads
             // the file, which does not exist here
             {"edit"},
             {"edit", "x.hth"},
             {"edit", "x.hth", "Master:menu=1", "-o"},
             {"edit", "-o", "a.hth", "x.hth", "-o", "b.hth", "Master:menu=1"},
             {"edit", "x.hth", "--bogus", "Master:menu=1"},
             {"edit", "x.hth", "Master"},
             {"edit", "x.hth", "Master:MEsingle"},
             {"edit", "x.hth", ":MEsingle=1"},
             {"edit", "x.hth", "Master:=1"},
             {"edit", "x.hth", "Master:menu=12"},
             {"edit", "x.hth", "Master:menu=x"},
             {"edit", "x.hth", "Master:menu=-1"},
             {"edit", "x.hth", "Master:menu="},
             {"edit", "x.hth", "Master:menu=1", "Master:menu=999"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.rc, 2) << joined(args);
        EXPECT_TRUE(r.out.empty()) << joined(args);
        // Counting line feeds catches a message of two lines as well as one without a line end.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined(args) << ": " << r.err;
    }
}

TEST(CliUsage, HelpExplainsTheToolAndEachCommand) {
    const CliRun top = run({"--help"});
    EXPECT_EQ(top.rc, 0);
    EXPECT_NE(top.out.find("tree [FILE.hth] [--ids] [--all] [--json]"), std::string::npos);
    EXPECT_NE(top.out.find("cells [FILE.hth] FIRST[-LAST] [--json]"), std::string::npos);
    EXPECT_NE(top.out.find("timing [FILE.hth] [--json]"), std::string::npos);
    EXPECT_NE(top.out.find("new OUT.hth"), std::string::npos);
    EXPECT_NE(top.out.find("edit IN.hth [-o OUT.hth] ACTION..."), std::string::npos);
    // A new command has to be added to this list by hand, or its help goes unchecked.
    for (const char* cmd : {"tree", "cells", "timing", "new", "edit"}) {
        const CliRun r = run({cmd, "--help"});
        EXPECT_EQ(r.rc, 0);
        // rfind with position 0 looks only at the start of the text, so a result of 0 means
        // "begins with".
        EXPECT_EQ(r.out.rfind(std::string("usage: zr80ctl ") + cmd, 0), 0u) << r.out;
    }
}

}  // namespace
}  // namespace zr80::cli

namespace zr80::cli {
namespace {

namespace fs = std::filesystem;
using namespace zr80::cli::testing;

TEST(CliTiming, DefaultSystem) {
    const CliRun r = run({"timing"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The two slots of 108 ms add up to the 216 ms of the Funkzyklus-Dauer.
    EXPECT_EQ(r.out,
              "device 0 Master: data bytes 1, bytes sent 10, air time 75 ms, slot 108 ms\n"
              "device 1 Slave 1: data bytes 1, bytes sent 10, air time 75 ms, slot 108 ms\n"
              "Funkzyklus-Dauer 216 ms\n"
              "F_offsetTimeslot 14\n"
              "cycle 4 x 100 ms\n"
              "fail-safe code 11\n");
    // The same figures as in the text above, as one object on one line; the string is split only
    // in the source.
    EXPECT_EQ(run({"timing", "--json"}).out,
              "{\"devices\":[{\"index\":0,\"caption\":\"Master\",\"dataBytes\":1,\"bytesSent\":10,"
              "\"airTimeMs\":75,"
              "\"slotMs\":108},{\"index\":1,\"caption\":\"Slave "
              "1\",\"dataBytes\":1,\"bytesSent\":10,\"airTimeMs\":75,"
              "\"slotMs\":108}],\"cycleMs\":216,\"offsetTimeslot\":14,\"cycle100ms\":4,"
              "\"failSafeCode\":11}\n");
}

TEST_F(CliFiles, NewWritesAFileThatTheOtherCommandsLoad) {
    const CliRun created = run({"new", path("neu.hth")});
    ASSERT_EQ(created.rc, 0) << created.err;
    // `new` says nothing on success; the file is its only result.
    EXPECT_TRUE(created.out.empty());
    ASSERT_TRUE(fs::exists(path("neu.hth")));

    const CliRun tree = run({"tree", path("neu.hth")});
    ASSERT_EQ(tree.rc, 0) << tree.err;
    EXPECT_EQ(lines(tree.out)[0], "System\tnew system") << "the name \"new file\" gives";
    EXPECT_EQ(run({"cells", path("neu.hth"), "91"}).out, "91 2\n");
    // A cell holds two characters, the first in the low byte: 8224 is 32 + 32 * 256, two blanks.
    EXPECT_EQ(run({"cells", path("neu.hth"), "164", "--json"}).out, "{\"164\":8224}\n")
        << "padded with blanks";
    EXPECT_EQ(lines(run({"timing", path("neu.hth")}).out).back(), "fail-safe code 11");
}

TEST_F(CliFiles, UnreadableInputAndUnwritableOutputExitOneWithOneLine) {
    // The edit cases with -o need an input that loads, so that it is the output that makes them
    // fail.
    ASSERT_EQ(run({"new", path("in.hth")}).rc, 0);
    // The actions of edit are valid here: a bad one would be refused with status 2 before the file
    // is touched. The directory itself serves as a path that exists but is no file.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"tree", path("missing.hth")},
             {"cells", path("missing.hth"), "0"},
             {"timing", dir.string()},
             {"new", path("no/such/dir/x.hth")},
             {"edit", path("missing.hth"), "Kommunikation/Meldeintervall:MEsingle=4015"},
             {"edit", path("in.hth"), "-o", path("no/such/dir/x.hth"),
              "Kommunikation/Meldeintervall:MEsingle=4015"},
             {"edit", path("in.hth"), "-o", dir.string(),
              "Kommunikation/Meldeintervall:MEsingle=4015"},
         }) {
        const CliRun r = run(args);
        EXPECT_EQ(r.rc, 1) << args[0];
        EXPECT_TRUE(r.out.empty()) << args[0];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("zr80ctl: ", 0), 0u) << r.err;
    }
}

// A file written by `new` with some cells changed.
class CliDamagedFiles : public CliFiles {
  protected:
    // Writes a new configuration and replaces the values of the given cells in its text, so a test
    // can store what the program itself would not write. Cell 55 with value 120 turns the line
    // starting "[00055]-" into "[00055]-120". The cell must be in the file: if the key is not
    // found, replace throws and the test fails.
    std::string withCells(const char* name, const std::vector<std::pair<int, int>>& cells) {
        // EXPECT, because ASSERT works only in functions that return void.
        EXPECT_EQ(run({"new", path(name)}).rc, 0);
        // Binary keeps CR LF as two characters on Windows too; the search for the end of the line
        // depends on it.
        std::ifstream in(path(name), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& [cell, value] : cells) {
            char key[16];
            std::snprintf(key, sizeof key, "[%05d]-", cell);
            const std::size_t at = text.find(key);
            const std::size_t end = text.find("\r\n", at);
            text.replace(at, end - at, key + std::to_string(value));
        }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
};

TEST_F(CliDamagedFiles, ADamagedNumberTextNamesFileSettingAndCellsAndCellsStillShowsIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> cells;
        const char* message;  // after the file name
        int shownCell;
        int shownValue;
    };
    // Characters are packed as first + (second << 8), and a zero byte adds nothing to the text. In
    // the first case cell 54 keeps "sf" and cell 55 becomes "x" alone, so the message quotes "sfx
    // ". In the second, ESC and "[" share cell 36, "2" is alone in 37, and "J" and the line feed
    // share 38. Quoted in the message they must appear as \x1B and \x0A, or the terminal would
    // obey them and the message would break into two lines.
    const std::vector<Case> cases{
        {"spreading factor",
         {{55, 'x'}},
         R"(Einstellung "SF" (Zellen 54 bis 56) enthält keine Zahl: "sfx ")",
         55,
         'x'},
        {"escape and line feed in the frequency",
         {{36, 0x1B + ('[' << 8)},
          {37, '2'},
          {38, 'J' + ('\n'
                      << 8)}},
         R"(Einstellung "Frequenz 868MHz Band" (Zellen 36 bis 41) enthält keine Zahl: "\x1B[2J\x0A0000")",
         36,
         0x1B + ('[' << 8)},
        {"a minus sign within the 434 MHz frequency",
         {{42, '4' + ('-' << 8)}},
         R"(Einstellung "Frequenz 434MHz Band" (Zellen 42 bis 47) enthält keine Zahl: "4-3920000")",
         42,
         '4' + ('-' << 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = withCells("bad.hth", c.cells);
        // Both commands need the number behind the text, so they stop and name the setting.
        for (const char* command : {"timing", "tree"}) {
            const CliRun r = run({command, file});
            EXPECT_EQ(r.rc, 1);
            EXPECT_EQ(r.err, "zr80ctl: " + std::string(command) + ": \"" + file +
                                 "\": " + c.message + "\n");
        }
        const CliRun edit = run(
            {"edit", file, "-o", path("out.hth"), "Kommunikation/Meldeintervall:MEsingle=4015"});
        EXPECT_EQ(edit.rc, 1);
        EXPECT_FALSE(fs::exists(path("out.hth"))) << "nothing is written from a damaged file";

        // `cells` shows raw values and needs no number from the text. It succeeds and gives the
        // same message as a warning, without the command's name, so the damaged cell can still be
        // looked at.
        const CliRun cells = run({"cells", file, std::to_string(c.shownCell)});
        EXPECT_EQ(cells.rc, 0);
        EXPECT_EQ(cells.out,
                  std::to_string(c.shownCell) + " " + std::to_string(c.shownValue) + "\n");
        EXPECT_EQ(cells.err, "zr80ctl: " + file + ": " + c.message + "\n");
    }
}

TEST_F(CliDamagedFiles, ControlCharactersFromAFileAreEscapedInTextOutput) {
    // The Master's name "A", ESC [ 2 J, CR LF, then "B".
    const std::string file = withCells("esc.hth", {{4082, 'A' + (0x1B << 8)},
                                                   {4083, '['},
                                                   {4084, '2' + ('J' << 8)},
                                                   {4085, '\r'},
                                                   {4086, '\n' + ('B' << 8)},
                                                   {4087, 0}});
    const CliRun r = run({"tree", file});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    const auto tree = lines(r.out);
    // A raw line feed in the name would split its node in two and make this 62.
    EXPECT_EQ(tree.size(), 27u + 2u * 17u) << "one node a line";
    EXPECT_EQ(tree[27], std::string("  Master\t") + R"(A\x1B[2J\x0D\x0AB)");
    EXPECT_NE(run({"tree", file, "--json"}).out.find(R"("content":"A\u001b[2J\u000d\u000aB")"),
              std::string::npos);
}

TEST_F(CliDamagedFiles, AShortFileLoadsWithAWarning) {
    ASSERT_EQ(run({"new", path("full.hth")}).rc, 0);
    std::ifstream in(path("full.hth"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cutting before cell 100 leaves cells 0 to 99, the 100 the warning counts. Cell 91 is among
    // them.
    text.resize(text.find("[00100]-"));
    std::ofstream(path("short.hth"), std::ios::binary) << text;

    const CliRun r = run({"cells", path("short.hth"), "91"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "91 2\n");
    EXPECT_EQ(r.err, "zr80ctl: !!! Warnung: \"" + path("short.hth") +
                         "\" enthält nur 100 von 67584 Zellen einer vollständigen Konfiguration; "
                         "die übrigen behalten ihre bisherigen Werte\n");
    EXPECT_EQ(run({"cells", path("full.hth"), "91"}).err, "") << "a complete file warns of nothing";

    // Some cells are enough to load with a warning; a file without a single one is an error,
    // status 1.
    std::ofstream(path("text.hth"), std::ios::binary) << "hello\n";
    const CliRun none = run({"cells", path("text.hth"), "91"});
    EXPECT_EQ(none.rc, 1);
    EXPECT_EQ(none.err, "zr80ctl: cells: \"" + path("text.hth") +
                            "\": die Datei enthält keine Konfigurationsdaten\n");
}

#ifndef _WIN32
// Every file zr80ctl writes goes by the rule of folders others may write
// to: a link another user planted there is not followed, whichever command
// meets it; the run says so in one line and the link's target stays.
TEST_F(CliFiles, ALinkOfAnotherUserInASharedFolderIsNotFollowed) {
    const std::optional<testing_support::OtherUser> other = testing_support::otherUser();
    if (!other) GTEST_SKIP() << testing_support::whyNoOtherUser();
    ASSERT_EQ(run({"new", path("in.hth")}).rc, 0);
    const fs::path shared = dir / "tmp";
    fs::create_directory(shared);
    // Writable for everybody and with the sticky bit, as /tmp usually is. It is set separately
    // because the mode create_directory gives is cut by the umask.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path victim = dir / "victim.txt";
    std::ofstream(victim, std::ios::binary) << "precious";
    const fs::path link = shared / "out";
    // The other user has to make the link himself, since the refusal depends on who owns it.
    ASSERT_TRUE(testing_support::runAs(
        *other, [&] { return ::symlink(victim.c_str(), link.c_str()) == 0; }));
    const std::string refusal = link.string() + " is a link of " + ownerText(other->uid) +
                                " in the shared folder " + shared.string() +
                                "; a link there is followed only when it is yours or the "
                                "folder owner's";

    // The firmware file hex2hhx makes: four bytes past the boot loader's area.
    std::ofstream(path("fw.hex"), std::ios::binary) << ":0408000001020304EA\n:00000001FF\n";
    struct Case {
        std::vector<std::string> args;
        // 1 where the link was to be the command's own output. A trace only accompanies `device`,
        // which reports the refusal and still ends with 0.
        int rc;
        std::string said;
    };
    const std::string out = link.string();
    const auto cannotSave = [&](const char* command) {
        return "zr80ctl: " + std::string(command) + ": cannot save " + out + ": " + refusal;
    };
    for (const Case& c : {
             Case{{"new", out}, 1, cannotSave("new")},
             Case{{"report", path("in.hth"), "-o", out}, 1, cannotSave("report")},
             Case{{"edit", path("in.hth"), "-o", out, "Kommunikation/Meldeintervall:MEsingle=4015"},
                  1,
                  cannotSave("edit")},
             Case{{"timing", path("in.hth"), "--svg", out}, 1, cannotSave("timing")},
             Case{{"hex2hhx", path("fw.hex"), out}, 1, cannotSave("hex2hhx")},
             Case{{"device", "--simulate", "--trace", out},
                  0,
                  "zr80ctl: --trace: cannot open " + out + ": " + refusal},
         }) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.rc, c.rc) << joined(c.args) << r.err;
        // Comparing the whole list of lines also rules out a second message.
        EXPECT_EQ(lines(r.err), std::vector<std::string>{c.said}) << joined(c.args);
        // The link must still be there and point to the same file: neither written through nor
        // replaced. So the next case meets the same situation.
        EXPECT_EQ(fs::read_symlink(link), victim);
        std::ifstream in(victim, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious")
            << joined(c.args);
    }
}
#endif

}  // namespace
}  // namespace zr80::cli
