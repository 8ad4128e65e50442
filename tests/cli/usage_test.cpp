// Every command as a script sees it: its help, its usage errors and where a
// failure's words go.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "base/manual_page.h"
#include "cli_run.h"
#include "support/environment.h"

namespace zr80::cli {
namespace {

namespace fs = std::filesystem;
using namespace zr80::cli::testing;

// Reads the whole file in binary mode, so line ends arrive unchanged. A file that cannot be opened
// gives an empty string instead of an error, so a comparison with known content fails on it.
std::string fileText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts whole lines by their beginning, so a match in the middle of a line does not count. The
// split text is kept in a local because both iterators must come from the same vector.
std::size_t linesStartingWith(const std::string& text, const std::string& start) {
    const auto all = lines(text);
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

// Puts the input files that the command table refers to into the test's folder before each test.
// Changing one of them can change the exit status that a row of the table expects.
class CliEveryCommand : public CliFiles {
  protected:
    void SetUp() override {
        ASSERT_EQ(run({"new", path("in.hth")}).rc, 0);
        // Exists and can be read but is no configuration, so check and diff fail on the content
        // here, not on a missing file.
        std::ofstream(path("text.hth"), std::ios::binary) << "hello\n";
        // The first record is well formed: 02+00+00+04+00+00 = 06, and its checksum FA brings the
        // sum to 100 hex. The failure therefore comes from the second line, after a good start.
        std::ofstream(path("bad.hex"), std::ios::binary) << ":020000040000FA\r\nxyz\r\n";
        std::ofstream(path("bad.hhx"), std::ios::binary) << "-typ ZR80G\nzz\n";
        // The support-bundle row names this file without --force and expects status 1, because the
        // target already exists.
        std::ofstream(path("exists.tar.gz"), std::ios::binary) << "x";
    }
};

// One row per command, shared by the tests below. In an argument a leading `$/` is cut off and the
// rest is resolved with path(), so "$/in.hth" becomes path("in.hth").
struct CommandCase {
    std::string name;
    // These need not lead to success: hex2hhx lists bad.hex here. Since the refusal test expects
    // status 2 and not 1, it also shows that the arguments are refused before the input is
    // converted.
    std::vector<std::string> valid;  // arguments it takes, to which one too many is added
    // Arguments that make it fail, and the exit status then; none when it cannot fail.
    std::optional<std::vector<std::string>> failing;
    // Not read when `failing` is empty, as for udev-rule. commission, check and diff use 2 here,
    // the others 1.
    int failingRc;
};

// Every command of zr80ctl; `$` stands for the test's folder.
const std::vector<CommandCase>& everyCommand() {
    // Built on the first call and then shared. The order of the rows matters, because it is
    // compared with the order in which the help lists the commands.
    static const std::vector<CommandCase> cases{
        {"tree", {"$/in.hth"}, {{"$/missing.hth"}}, 1},
        {"cells", {"$/in.hth", "0"}, {{"$/missing.hth", "0"}}, 1},
        {"timing", {"$/in.hth"}, {{"$/missing.hth"}}, 1},
        {"report", {"$/in.hth"}, {{"$/missing.hth"}}, 1},
        {"commission", {"$/in.hth"}, {{"$/missing.hth"}}, 2},
        {"check", {"$/in.hth"}, {{"$/text.hth"}}, 2},
        {"diff", {"$/in.hth", "$/in.hth"}, {{"$/in.hth", "$/text.hth"}}, 2},
        {"new", {"$/x.hth"}, {{"$/no/such/folder/x.hth"}}, 1},
        // edit takes any number of actions: an extra word is a bad action.
        {"edit", {"$/in.hth"}, {{"$/missing.hth", "Master:menu=2"}}, 1},
        {"read", {"$/out.hth"}, {{"$/out.hth", "--simulate", "--sim-fault", "drop@1+"}}, 1},
        {"write", {"$/in.hth"}, {{"$/in.hth", "--yes", "--simulate", "--sim-fault", "drop@1+"}}, 1},
        {"update", {"$/bad.hhx"}, {{"$/bad.hhx", "--simulate"}}, 1},
        {"hex2hhx", {"$/bad.hex", "$/out.hhx"}, {{"$/bad.hex", "$/out.hhx"}}, 1},
        {"hhx-info", {"$/bad.hhx"}, {{"$/bad.hhx"}}, 1},
        {"hhx2hex", {"$/bad.hhx", "$/out.hex"}, {{"$/bad.hhx", "$/out.hex"}}, 1},
        {"support-bundle", {"$/b.tar.gz"}, {{"$/exists.tar.gz", "--simulate"}}, 1},
        {"device", {}, {{"--simulate", "--sim-fault", "drop@1+"}}, 1},
        {"doctor", {}, {{"--simulate", "--sim-fault", "drop@1+"}}, 1},
        {"udev-rule", {}, std::nullopt, 0},
    };
    return cases;
}

// Guards the table itself: a command added to the help but not here would otherwise go untested by
// the loops over the table.
TEST_F(CliEveryCommand, TheTableNamesEveryCommandOfTheHelp) {
    const auto help = lines(run({"--help"}).out);
    const auto start = std::find(help.begin(), help.end(), "commands:");
    // Has to stop the test, since the loop starts one past this position and must not begin beyond
    // the end.
    ASSERT_NE(start, help.end());
    std::vector<std::string> listed;
    // The list ends at the first blank line or at the end of the help. A name starts in column 2
    // and runs to the next space: in "  tree  ..." the space is found at 6, so 6 - 2 = 4
    // characters are taken. Without a space the rest of the line is the name.
    for (auto it = start + 1; it != help.end() && !it->empty(); ++it)
        listed.push_back(it->substr(2, it->find(' ', 2) - 2));
    std::vector<std::string> tested;
    for (const CommandCase& c : everyCommand())
        tested.push_back(c.name);
    // Compares whole vectors, so a missing, additional, doubled or moved command fails alike.
    EXPECT_EQ(listed, tested);
}

// Takes the output of `COMMAND --help` as the reference, checks its form once, and then requires
// the other spellings to print exactly the same text.
TEST_F(CliEveryCommand, EveryCommandPrintsItsHelpThreeWays) {
    for (const CommandCase& c : everyCommand()) {
        SCOPED_TRACE(c.name);
        const CliRun help = run({c.name, "--help"});
        EXPECT_EQ(help.rc, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_TRUE(help.out.starts_with("usage: zr80ctl " + c.name)) << help.out;
        const std::size_t exits = help.out.find("\nExit status: 0 ");
        // Must stop here when the text is missing, because substr with npos would throw.
        ASSERT_NE(exits, std::string::npos) << help.out;
        std::string exitText = help.out.substr(exits);
        // The help may break the line between the two words searched for next; turning line breaks
        // into spaces lets the search match across the break.
        std::replace(exitText.begin(), exitText.end(), '\n', ' ');
        EXPECT_NE(exitText.find("usage error"), std::string::npos) << exitText;
        // In the last form a stray word stands before -h. Help still wins: the word is neither
        // opened as a file nor reported as a wrong argument.
        for (const std::vector<std::string>& other :
             {std::vector<std::string>{c.name, "-h"}, std::vector<std::string>{"help", c.name},
              std::vector<std::string>{c.name, "x", "-h"}}) {
            const CliRun r = run(other);
            EXPECT_EQ(r.rc, 0) << joined(other);
            EXPECT_EQ(r.out, help.out) << joined(other);
        }
    }
}

// Adds one wrong word to an otherwise acceptable command line, so the refusal can be put down to
// that word.
TEST_F(CliEveryCommand, EveryCommandRefusesWhatItDoesNotTakeWithOneLine) {
    for (const CommandCase& c : everyCommand()) {
        std::vector<std::string> args{c.name};
        for (const std::string& a : c.valid)
            args.push_back(a.starts_with("$") ? path(a.substr(2).c_str()) : a);
        // One surplus positional word and one unknown option, because either could be accepted by
        // mistake without the other.
        for (const std::string extra : {"unexpected", "--no-such-option"}) {
            std::vector<std::string> wrong = args;
            wrong.push_back(extra);
            // edit would take the additional word as an action, so a trailing option without its
            // value supplies the usage error instead.
            if (c.name == "edit" && extra == std::string("unexpected"))
                wrong.push_back("-o");  // an option without its value
            SCOPED_TRACE(joined(wrong));
            const CliRun r = run(wrong);
            EXPECT_EQ(r.rc, 2);
            EXPECT_EQ(r.out, "");
            // A usage error is one line naming the command; the full help text must not follow it,
            // on stderr or on stdout.
            EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
            EXPECT_TRUE(r.err.starts_with("zr80ctl: " + c.name + ": ")) << r.err;
        }
    }
}

// Runs the failing arguments of each row and checks the status together with the place and the
// form of the message.
TEST_F(CliEveryCommand, AFailureEndsWithItsReasonOnStderrNeverOnStdout) {
    for (const CommandCase& c : everyCommand()) {
        // udev-rule has no failing arguments, and dereferencing the empty optional below would be
        // undefined.
        if (!c.failing) continue;
        std::vector<std::string> args{c.name};
        for (const std::string& a : *c.failing)
            args.push_back(a.starts_with("$") ? path(a.substr(2).c_str()) : a);
        SCOPED_TRACE(joined(args));
        const CliRun r = run(args);
        EXPECT_EQ(r.rc, c.failingRc) << r.out << r.err;
        const std::string prefix = "zr80ctl: " + c.name + ": ";
        // back() on an empty vector is undefined, so a silent failure has to end the test here.
        ASSERT_FALSE(lines(r.err).empty());
        const std::string last = lines(r.err).back();
        EXPECT_TRUE(last.starts_with(prefix)) << r.err;
        // A closing line that merely repeats the exit status would push the actual reason off the
        // last line.
        EXPECT_EQ(last.find("failed (exit status"), std::string::npos)
            << "a failure says its own reason: " << last;
        // Other lines may come before the reason, but the prefixed line must appear exactly once,
        // so a message is not reported at two levels.
        EXPECT_EQ(linesStartingWith(r.err, prefix), 1u) << r.err;
        EXPECT_EQ(linesStartingWith(r.out, "zr80ctl:"), 0u) << r.out;
    }
}

// Covers the command line without a command of the table: the general help, the version, and the
// words refused in their place.
TEST_F(CliEveryCommand, TheToolItselfTakesHelpAndVersionAlone) {
    const CliRun help = run({"--help"});
    EXPECT_EQ(help.rc, 0);
    for (const std::vector<std::string>& same :
         {std::vector<std::string>{"-h"}, std::vector<std::string>{"help"}})
        EXPECT_EQ(run(same).out, help.out);
    // The help shows the real backup folder of the running environment, so the expected text is
    // computed and not written out.
    const std::string backups = testing_support::inFolder("zr80-config", "backups");
    for (const char* part : {"\nexit status:\n", "\nfiles:\n", "\nexamples:\n",
                             "zr80ctl help [COMMAND]", "inbetriebnahme.json", "start.ini",
                             backups.c_str()})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
#ifdef _WIN32
    EXPECT_EQ(help.out.find("rules.d"), std::string::npos) << "Windows has no rule file";
#else
    EXPECT_NE(help.out.find("/usr/lib/udev/rules.d/70-zr80.rules"), std::string::npos);
#endif
    EXPECT_EQ(run({"--version"}).rc, 0);

    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // The messages are compared in full, with their line end, so nothing may be printed before or
    // after them. The last row has no arguments at all, which is an error and not a request for
    // help.
    for (const Case& c : std::vector<Case>{
             {{"--version", "foo"}, "zr80ctl: --version: unexpected argument 'foo'\n"},
             {{"help", "bogus"}, "zr80ctl: help: unknown command 'bogus' (see zr80ctl --help)\n"},
             {{"help", "tree", "x"},
              "zr80ctl: help: unexpected argument 'x'; usage: zr80ctl help [COMMAND]\n"},
             {{"bogus"}, "zr80ctl: unknown command 'bogus' (see zr80ctl --help)\n"},
             {{}, "zr80ctl: missing command (see zr80ctl --help)\n"}}) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.rc, 2) << joined(c.args);
        EXPECT_EQ(r.out, "") << joined(c.args);
        EXPECT_EQ(r.err, c.err);
    }
}

// Scripts rely on three statuses: 0 for equal or without findings, 1 for differences or findings,
// 2 when no answer could be given. Both commands must keep 1 and 2 apart.
TEST_F(CliEveryCommand, DiffAndCheckTellAnswersFromTrouble) {
    // Makes a copy that differs from in.hth in one setting, for the diff row that expects 1.
    ASSERT_EQ(run({"edit", path("in.hth"), "-o", path("other.hth"),
                   "Kommunikation/Meldeintervall:MEsingle=8000"})
                  .rc,
              0);
    // A Slave output that reads Slave 5, which the system does not have.
    ASSERT_EQ(run({"edit", path("in.hth"), "-o", path("faulty.hth"),
                   "Slave 1/Grundmodul/Ausgang out1:ComboQuelle=Slave5"})
                  .rc,
              0);
    struct Case {
        std::vector<std::string> args;
        int rc;
    };
    for (const Case& c :
         std::vector<Case>{{{"diff", path("in.hth"), path("in.hth")}, 0},
                           {{"diff", path("in.hth"), path("other.hth")}, 1},
                           {{"diff", path("in.hth"), path("missing.hth"), "--json"}, 2},
                           {{"diff", path("text.hth"), path("in.hth")}, 2},
                           {{"check", path("in.hth")}, 0},
                           {{"check", path("faulty.hth"), "--json"}, 1},
                           {{"check", path("missing.hth"), "--json"}, 2},
                           {{"check", path("text.hth")}, 2}}) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.rc, c.rc) << joined(c.args) << r.err;
        // With trouble stdout stays empty even under --json, so a script does not receive a
        // partial document. For 0 and 1 just the status is checked here.
        if (c.rc == 2) {
            EXPECT_EQ(r.out, "") << joined(c.args);
            EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        }
    }
}

// Checks that the file name and the line number each appear once, although the reading code and
// the command could both add them.
TEST_F(CliEveryCommand, AFirmwareFileThatDoesNotLoadIsNamedOnceWithItsLineOnce) {
    std::ofstream(path("word.hhx"), std::ios::binary) << ":0000\nzz\n";
    const std::string kChecksum = "the checksum is not six hexadecimal digits\n";
    // This file is not created; the system's own wording for that comes from noSuchFileText(), as
    // it differs between platforms.
    const std::string missing = path("missing.hhx");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    for (const Case& c :
         std::vector<Case>{{{"hhx-info", path("word.hhx")},
                            "zr80ctl: hhx-info: " + path("word.hhx") + ": line 1: " + kChecksum},
                           {{"hhx-info", missing},
                            "zr80ctl: hhx-info: cannot open " + missing + ": " +
                                testing_support::noSuchFileText() + "\n"},
                           {{"hhx2hex", missing, path("o.hex")},
                            "zr80ctl: hhx2hex: cannot open " + missing + ": " +
                                testing_support::noSuchFileText() + "\n"},
                           {{"update", missing, "--simulate"},
                            "zr80ctl: update: cannot open " + missing + ": " +
                                testing_support::noSuchFileText() + "\n"},
                           {{"update", path("word.hhx"), "--simulate"},
                            "zr80ctl: update: " + path("word.hhx") + ": line 1: " + kChecksum}}) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.rc, 1) << joined(c.args);
        // Each expected text ends with a line break. Together with the single line required below,
        // this pins the whole of stderr.
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err << " is not\n" << c.err;
        EXPECT_EQ(r.err.find("(line"), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    }
}

// Root may write to a file whatever its mode, so the commands must look at the permission bits
// themselves. The test goes through commands that save to a path given by the user and expects the
// same refusal from each.
TEST_F(CliEveryCommand, NoCommandReplacesAFileWithoutWritePermissionNotEvenForRoot) {
    ASSERT_EQ(run({"hex2hhx", path("bad.hex"), path("unused.hhx")}).rc, 1);
    // The data record holds 10 hex (16) bytes for address 0800. Its header bytes sum to 18 and its
    // data to 54, together 6C, and the checksum 94 completes that to 100 hex. Change a data byte
    // and the checksum has to follow.
    std::ofstream(path("good.hex"), std::ios::binary)
        << ":020000040000FA\r\n"
           ":10080000000102000405060008090A000C0D0E0094\r\n"
           ":00000001FF\r\n";
    ASSERT_EQ(run({"hex2hhx", path("good.hex"), path("good.hhx")}).rc, 0);
    const std::string target = path("target");
    // read takes what the emulated device holds: a configuration first.
    ASSERT_EQ(
        run({"write", path("in.hth"), "--yes", "--simulate", "--sim-state", path("device")}).rc, 0);
    // Each row must be able to succeed apart from the target's mode, since the same rows are run
    // again below with a writable target. They use good.hex, good.hhx and the saved device state
    // made above.
    const std::vector<std::vector<std::string>> writers{
        {"new", target},
        {"edit", path("in.hth"), "-o", target, "Kommunikation/Meldeintervall:MEsingle=8000"},
        {"report", path("in.hth"), "-o", target},
        {"timing", path("in.hth"), "--svg", target},
        {"hex2hhx", path("good.hex"), target},
        {"hhx2hex", path("good.hhx"), target},
        {"support-bundle", target, "--force", "--simulate"},
        {"read", target, "--simulate", "--sim-state", path("device")},
    };
    for (const auto& args : writers) {
        SCOPED_TRACE(joined(args));
        constexpr fs::perms kReadOnly =
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
        constexpr fs::perms kReadWrite = kReadOnly | fs::perms::owner_write;
        // The second mode takes away reading as well; the message must still speak of the missing
        // write permission and not of a failed read.
        for (const fs::perms mode : {kReadOnly, fs::perms::none}) {
            // Starts from a new file, so the content and owner left by the previous round do not
            // carry over. On the first round there is nothing to remove, which is no error.
            fs::remove(target);
            std::ofstream(target, std::ios::binary) << "kept";
            fs::permissions(target, mode, fs::perm_options::replace);
            const CliRun r = run(args);
            EXPECT_EQ(r.rc, 1) << r.out << r.err;
            EXPECT_EQ(lines(r.err).back(), "zr80ctl: " + args[0] + ": cannot save " + target +
                                               ": the file is read-only (it has no write "
                                               "permission)");
            // Must come before the comparison: with mode none an ordinary user could not read the
            // file, and fileText would return an empty string.
            fs::permissions(target, kReadWrite, fs::perm_options::replace);
            EXPECT_EQ(fileText(target), "kept");
        }
#ifndef _WIN32
        // One write bit is enough, whoever owns the file.
        fs::remove(target);
        std::ofstream(target, std::ios::binary) << "kept";
        // Write permission for the owner alone, without any read bit, must be enough for replacing
        // the file.
        ASSERT_EQ(::chmod(target.c_str(), 0200), 0);
        // Changing the owner needs root. As root the file then belongs to another user, so its one
        // write bit is not the caller's own and still has to count.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(target.c_str(), 12345, 12345), 0);
        }
        const CliRun r = run(args);
        EXPECT_EQ(r.rc, 0) << r.out << r.err;
        ::chmod(target.c_str(), 0644);
        // The writers produce different output, so it is enough that the old content is gone. The
        // mode set just before makes the file readable for this check.
        EXPECT_NE(fileText(target), "kept");
#endif
    }
}

// Compares the manual page with the help text of the program, so the two cannot drift apart. It
// needs no files, hence no fixture.
TEST(CliManual, ThePageHoldsEveryCommandWithItsOptionsAndExitStatus) {
    const std::string roff = roffManualPage(manualPage(), "9.9");
    EXPECT_TRUE(roff.find(".TH ZR80CTL 1 \"\" \"zr80-config 9.9\"") != std::string::npos);
    for (const char* section :
         {".SH NAME\nzr80ctl \\- ", ".SH SYNOPSIS", ".SH COMMANDS", ".SH DEVICE OPTIONS",
          ".SH EXIT STATUS", ".SH FILES", ".SH EXAMPLES", ".SH SEE ALSO"})
        EXPECT_NE(roff.find(section), std::string::npos) << section;
    // A hyphen is written as \- on the page, so "--json" has to be searched for as "\-\-json".
    // Help text must pass through this before it is looked up.
    const auto escape = [](const std::string& s) {
        std::string e;
        for (char ch : s)
            e += ch == '-' ? std::string("\\-") : std::string(1, ch);
        return e;
    };
    for (const CommandCase& c : everyCommand()) {
        SCOPED_TRACE(c.name);
        const CliRun help = run({c.name, "--help"});
        // The synopsis is the first help line without the program name, and it forms the heading
        // of the command's section on the page.
        const std::string synopsis =
            lines(help.out).front().substr(std::string("usage: zr80ctl ").size());
        EXPECT_NE(roff.find(".SS\n" + escape(synopsis) + "\n"), std::string::npos);
        // Every option the help describes on a line of its own is an item of the page.
        for (const std::string& line : lines(help.out)) {
            if (!line.starts_with("  -")) continue;
            // The option ends at the first double space after the indent. In "  --json  text" that
            // is position 8, so 8 - 2 = 6 characters are taken; single spaces, as before a value
            // name, stay in the term.
            const std::string term = line.substr(2, line.find("  ", 2) - 2);
            EXPECT_NE(roff.find(".TP\n\\fB" + escape(term) + "\\fR\n"), std::string::npos) << term;
        }
        // Adding 1 skips the line break that was part of the search, so the first line is the
        // status line and not an empty one.
        const std::string exits = help.out.substr(help.out.find("\nExit status: ") + 1);
        EXPECT_NE(roff.find(escape(lines(exits).front())), std::string::npos) << exits;
    }
}

}  // namespace
}  // namespace zr80::cli
