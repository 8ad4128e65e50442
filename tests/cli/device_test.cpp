// zr80ctl device against the emulated ZR80: what it prints, its exit codes,
// the faults and the report trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <fstream>
#include <iterator>
#include <regex>

#include "cli_run.h"

namespace zr80::cli::testing {
namespace {

using CliDevice = CliFiles;
using testing_support::inFolder;

// Binary mode keeps the line ends as stored. A file that can't be opened reads as an empty string,
// so a comparison with expected content also catches a missing file.
std::string readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares the whole output line by line, so an extra, missing or reordered line fails too. The
// exit code tells whether the device answered: kind 7 is reported as an unknown device, yet it did
// answer and gives 0.
TEST_F(CliDevice, PrintsWhatTheStatusBarShows) {
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::vector<std::string> out;
    };
    // With drop@1 and badcheck@1+ the output ends after path and device, which are known without
    // an answer; the lines from kind on need one. badcounter@1 is tolerated and prints the same as
    // a run without a fault.
    const Case cases[] = {
        {{"device", "--simulate"},
         0,
         {"path: sim:zr80#1", "device: emuliert", "kind: 1", "mode: application",
          "firmware version: 00.30", "minimum PC version: 00.24", "USBname: ZR80 ver: 00.30",
          "versions: ok"}},
        {{"device", "--simulate=11"},
         0,
         {"path: sim:zr80#1", "device: emuliert", "kind: 11", "mode: application",
          "firmware version: 00.30", "minimum PC version: 00.24", "USBname: ZR80 buzzer ver: 00.30",
          "versions: ok"}},
        {{"device", "--simulate=7"},
         0,
         {"path: sim:zr80#1", "device: emuliert", "kind: 7", "mode: application",
          "firmware version: 00.30", "minimum PC version: 00.24", "USBname: unknown device 00.30",
          "versions: ok"}},
        {{"device", "--simulate", "--sim-fault", "drop@1"},
         1,
         {"path: sim:zr80#1", "device: emuliert"}},
        {{"device", "--simulate", "--sim-fault=badcheck@1+"},
         1,
         {"path: sim:zr80#1", "device: emuliert"}},
        {{"device", "--simulate", "--sim-fault", "badcounter@1"},
         0,
         {"path: sim:zr80#1", "device: emuliert", "kind: 1", "mode: application",
          "firmware version: 00.30", "minimum PC version: 00.24", "USBname: ZR80 ver: 00.30",
          "versions: ok"}},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.rc, c.rc) << joined(c.args) << r.err;
        EXPECT_EQ(lines(r.out), c.out) << joined(c.args);
        if (c.rc != 0) {
            // Log lines may stand before the command's own error, so the last line is the one
            // compared.
            EXPECT_EQ(lines(r.err).back(), "zr80ctl: device: the device did not answer") << r.err;
        }
    }
}

TEST_F(CliDevice, ARequestThatIsNeverAnsweredWellIsGivenUpAndLogged) {
    const CliRun r = run({"device", "--simulate", "--sim-fault", "badcheck@1+"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("!!! Keine gültige Antwort vom Gerät - Vorgang abgebrochen !!!"),
              std::string::npos)
        << r.err;
}

TEST_F(CliDevice, JsonAndTheStoredDeviceState) {
    const std::string state = path("sim");
    // This run creates the state folder and leaves kind 2 in it. A plain --simulate without a
    // stored state reports kind 1, as in the table above, so the 2 expected below has to come from
    // the folder.
    ASSERT_EQ(run({"device", "--simulate=2", "--sim-state", state}).rc, 0);
    // The stored kind comes back without --simulate=KIND.
    const CliRun r = run({"device", "--json", "--simulate", "--sim-state", state});
    EXPECT_EQ(r.rc, 0) << r.err;
    // The exact string also pins the order of the keys, the empty hint list and the line end.
    EXPECT_EQ(r.out,
              "{\"found\":true,\"answered\":true,\"path\":\"sim:zr80#1\",\"kind\":2,\"mode\":"
              "\"application\",\"version\":\"00.30\",\"minPC\":\"00.24\",\"USBname\":"
              "\"ZR80x4in4out ver: 00.30\",\"versionsOk\":true,\"emulated\":true,\"hint\":[]}\n");
}

TEST_F(CliDevice, OldFirmwareGivesTheHint) {
    const std::string state = path("old");
    std::filesystem::create_directories(state);
    // A hand-written device.json with just these two fields, and no flash.bin beside it, is enough
    // as a stored state. The temporary stream closes at the end of the statement, so the file is
    // complete before the run reads it.
    std::ofstream(state + "/device.json", std::ios::binary)
        << "{\"kind\": 1, \"firmware\": \"0.29\"}\n";
    const CliRun r = run({"device", "--simulate", "--sim-state", state});
    // Outdated firmware is told by a hint and not by a failure, so the exit code stays 0.
    EXPECT_EQ(r.rc, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[out.size() - 4], "versions: not ok");
    EXPECT_EQ(out[out.size() - 3],
              "hint: Die Firmware des angeschlossenen Gerätes ist offenbar veraltet!");
}

// A stored state that cannot be taken ends every command that reaches the
// device before it begins; the folder and the output file stay as they were.
TEST_F(CliDevice, ARefusedEmulatedStateEndsTheCommandWithNothingChanged) {
    // The write command needs a configuration that exists; otherwise it could fail for another
    // reason than the refused state.
    ASSERT_EQ(run({"new", path("sys.hth")}).rc, 0);
    const std::string state = path("sim");
    std::filesystem::create_directories(state);
    const std::string json = inFolder(state, "device.json");
    const std::string flash = inFolder(state, "flash.bin");
    const std::string wrong = "{\"kind\": 1, \"firmware\": \"0.30\"";
    const std::vector<std::vector<std::string>> commands = {
        {"device"},
        {"doctor"},
        {"read", path("out.hth")},
        {"write", path("sys.hth"), "--yes"},
    };
    // Both files are laid down anew in each round, so a command meets the same state whatever the
    // one before it did. The 10 zero bytes are far short of the 176112 that the message names.
    for (const auto& command : commands) {
        std::ofstream(json, std::ios::binary) << "{\"kind\": 2}\n";
        std::ofstream(flash, std::ios::binary) << std::string(10, '\0');
        std::vector<std::string> args = command;
        args.insert(args.end(), {"--simulate", "--sim-state", state});
        const CliRun r = run(args);
        EXPECT_EQ(r.rc, 1) << joined(args) << r.err;
        // The refusal comes before any output: even the path line, which a run with a failed
        // request still prints, is absent.
        EXPECT_EQ(r.out, "") << joined(args);
        const std::vector<std::string> err = lines(r.err);
        ASSERT_FALSE(err.empty()) << joined(args);
        EXPECT_EQ(err.front(), "zr80ctl: " + command.front() +
                                   ": Zustand des emulierten Geräts abgelehnt: " + flash +
                                   " hat 10 Bytes statt 176112; nichts wurde verändert")
            << r.err;
        EXPECT_EQ(readAll(flash), std::string(10, '\0')) << joined(args);
        EXPECT_EQ(readAll(json), "{\"kind\": 2}\n") << joined(args);
        EXPECT_FALSE(std::filesystem::exists(path("out.hth")));
    }

    // A damaged device.json is named the same way.
    std::ofstream(json, std::ios::binary) << wrong;
    // With the short flash.bin gone, device.json is what is left to refuse. The last check of this
    // test then shows that the refused run created no new flash.bin.
    std::filesystem::remove(flash);
    const CliRun r = run({"device", "--simulate", "--sim-state", state});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("Zustand des emulierten Geräts abgelehnt: " + json +
                         " ist beschädigt: kein gültiges JSON"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readAll(json), wrong);
    EXPECT_FALSE(std::filesystem::exists(flash));
}

// Left in its boot loader by an update that broke off: the first hint says
// what to do, in both forms.
TEST_F(CliDevice, ADeviceInItsBootLoaderGetsTheHintToRunTheUpdateAgain) {
    const std::string state = path("boot");
    std::filesystem::create_directories(state);
    std::ofstream(state + "/device.json", std::ios::binary)
        << "{\"kind\": 1, \"mode\": \"bootloader\"}\n";
    const CliRun r = run({"device", "--simulate", "--sim-state", state});
    EXPECT_EQ(r.rc, 0) << r.err;
    const auto out = lines(r.out);
    const auto hint = std::find(out.begin(), out.end(),
                                "hint: Gerät im Bootloader – bitte das Firmware-Update erneut "
                                "ausführen");
    ASSERT_NE(hint, out.end()) << r.out;
    // The hints follow the versions line directly, so the one right behind it is the first. rfind
    // with position 0 tests for a prefix.
    EXPECT_EQ(hint[-1].rfind("versions: ", 0), 0u) << "the first hint";
    const CliRun json = run({"device", "--json", "--simulate", "--sim-state", state});
    EXPECT_NE(json.out.find("\"mode\":\"bootloader\""), std::string::npos) << json.out;
    // The opening bracket pins the hint to first place, and the comma behind it shows that another
    // one follows.
    EXPECT_NE(json.out.find("\"hint\":[\"Gerät im Bootloader – bitte das Firmware-Update "
                            "erneut ausführen\","),
              std::string::npos)
        << json.out;
}

TEST_F(CliDevice, TheTraceHoldsEveryReportAsItWent) {
    const std::string trace = path("trace.txt");
    ASSERT_EQ(run({"device", "--simulate", "--trace", trace}).rc, 0);
    std::ifstream in(trace);
    std::vector<std::string> got;
    for (std::string l; std::getline(in, l);)
        got.push_back(l);
    // One request and one answer make two lines. This has to be an ASSERT, because got[0] and
    // got[1] are read below.
    ASSERT_EQ(got.size(), 2u);
    // The 130 hex digits are 65 bytes: the report ID 00 and 64 bytes of data. The sign behind the
    // number gives the direction, > for the request and < for the answer.
    const std::regex form("[0-9]+[<>] [0-9a-f]{130}");
    for (const std::string& l : got)
        EXPECT_TRUE(std::regex_match(l, form)) << l;
    EXPECT_NE(got[0].find("> 00"), std::string::npos) << "request first, report ID 0";
    EXPECT_NE(got[1].find("< 00"), std::string::npos);
}

TEST_F(CliDevice, MistakesAndNoDevice) {
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* err;
    };
    // Exit code 2 marks a mistake in the arguments, 1 a device that can't be reached. The err text
    // is a piece of the message that points at the mistake, such as melt@3 for an unknown fault.
    const Case cases[] = {
        {{"device", "--simulate=x"}, 2, "KIND"},
        {{"device", "--simulate", "--sim-fault", "melt@3"}, 2, "melt@3"},
        {{"device", "--sim-state", "/tmp/x"}, 2, "--simulate"},
        {{"device", "--trace"}, 2, "needs a value"},
        {{"device", "extra"}, 2, "unexpected argument"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.rc, c.rc) << joined(c.args);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << joined(c.args) << ": " << r.err;
    }
    // The emulated device unplugged before the first request: none answers.
    const CliRun gone = run({"device", "--simulate", "--sim-fault", "unplug@1"});
    // The command line is valid here, so a missing device gives 1 and not 2.
    EXPECT_EQ(gone.rc, 1);
}

#ifndef _WIN32  // a device file that is always full: Linux's /dev/full
// A trace file that takes nothing (a full disk) is said once, not left
// silently empty; the device is still reached.
TEST_F(CliDevice, ATraceThatCannotBeWrittenIsSaidOnce) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"device", "--simulate", "--trace", "/dev/full"},
          std::vector<std::string>{"read", path("r.hth"), "--simulate", "--trace", "/dev/full"}}) {
        const CliRun r = run(args);
        SCOPED_TRACE(args.front());
        const std::string said = "zr80ctl: --trace: cannot write /dev/full: ";
        const std::size_t first = r.err.find(said);
        EXPECT_NE(first, std::string::npos) << r.err;
        // Searching from first + 1 finds a second mention. Had the first search failed, npos + 1
        // would wrap to 0 and this check would pass, so it needs the one above.
        EXPECT_EQ(r.err.find(said, first + 1), std::string::npos) << "once: " << r.err;
    }
}
#endif

}  // namespace
}  // namespace zr80::cli::testing
