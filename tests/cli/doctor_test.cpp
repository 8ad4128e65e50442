// zr80ctl doctor and udev-rule against the emulated ZR80: the report, its
// exit codes and the rule it tells a technician to install. The real HID
// path is tested with umockdev (tests/hid/linux).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli_run.h"
#include "support/lock_holder.h"

namespace zr80::cli::testing {
namespace {

using CliDoctor = CliFiles;

// A line is the status, the name of the check and its text in aligned columns, followed by a
// closing sentence. The whole report is compared, which also fixes the order of the checks from
// usb to answer.
TEST_F(CliDoctor, TheEmulatedDeviceIsAskedAndAnswers) {
    const CliRun r = run({"doctor", "--simulate"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{
                  "ok       usb        Emuliertes ZR80 (--simulate), Geräteart 1.",
                  "ok       node       Pfad sim:zr80#1, Zustand nur im Speicher.",
                  "ok       open       Das ZR80 sim:zr80#1 ließ sich öffnen.",
                  "ok       busy       Kein anderes Programm hält das Gerät.",
                  "ok       answer     Das Gerät antwortet: ZR80 ver: 00.30, Geräteart 1, "
                  "Anwendung mit Firmware 00.30, verlangt mindestens PC-Version 00.24.",
                  "Das ZR80 ist verbunden und antwortet."}));
}

// Covers two obstacles, a device held by another process and one that disappears before the first
// request. Both give exit code 1 and name a remedy.
TEST_F(CliDoctor, WhatKeepsTheDeviceAwayGivesExitOneAndTheRemedy) {
    const std::string state = path("device");
    // This run creates the state directory, in which the lock file is then held.
    ASSERT_EQ(run({"device", "--simulate", "--sim-state", state}).rc, 0);
    testing_support::LockHolder other(state + "/.lock");
    ASSERT_GT(other.pid(), 0);
    const CliRun held = run({"doctor", "--json", "--simulate", "--sim-state", state});
    EXPECT_EQ(held.rc, 1);
    EXPECT_EQ(held.out.rfind("{\"answered\":false,", 0), 0u) << held.out;
    // The holder's process number differs from run to run, so the expected text is built from it
    // instead of being written out.
    const std::string busy =
        deviceBusyText(testing_support::seenHolderPid(static_cast<int>(other.pid())));
    EXPECT_NE(held.out.find("{\"check\":\"busy\",\"status\":\"problem\",\"text\":\"" + busy +
                            ".\",\"fix\":\"Das andere Programm"),
              std::string::npos)
        << held.out;
    other.release();

    // No state directory is given, so this run does not touch the lock used above. The fault
    // strikes at the first request, which is why the problem appears under "answer". The remedy
    // follows on a line of its own, indented to the column where the texts start.
    const CliRun gone = run({"doctor", "--simulate", "--sim-fault", "unplug@1"});
    EXPECT_EQ(gone.rc, 1);
    EXPECT_NE(
        gone.out.find("problem  answer     Die Anfrage an das Gerät scheiterte: write: No such "
                      "device.\n"
                      "                    fix: Das ZR80 aus- und wieder einstecken und "
                      "erneut prüfen.\n"),
        std::string::npos)
        << gone.out;
}

TEST_F(CliDoctor, UsageErrorsAndHelp) {
    // The first row spells out its type, from which the type of the whole list is deduced; the
    // other rows can then be plain braces.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"doctor", "extra"},
                                                 {"doctor", "--sim-state", "/tmp/x"},
                                                 {"doctor", "--yes"},
                                                 {"udev-rule", "x"}})
        EXPECT_EQ(run(args).rc, 2) << joined(args);
    const CliRun help = run({"doctor", "--help"});
    EXPECT_EQ(help.rc, 0);
    // The help describes the JSON form, so a new or renamed key has to be changed there too.
    EXPECT_NE(help.out.find("{\"answered\": true|false, \"findings\""), std::string::npos);
    EXPECT_NE(help.out.find("--simulate"), std::string::npos) << "device options are listed";
    EXPECT_NE(run({"--help"}).out.find("  doctor [--json]"), std::string::npos);
}

// Compares the printed rule with the file in the source tree, so the two cannot drift apart:
// whoever edits one must carry the change over to the other.
TEST_F(CliDoctor, TheRuleToInstallIsTheShippedOne) {
    std::ifstream in(std::string(ZR80_SOURCE_DIR) + "/packaging/70-zr80.rules");
    std::stringstream shipped;
    shipped << in.rdbuf();
    // If the file could not be opened, both sides might be empty and the comparison below would
    // prove nothing.
    ASSERT_FALSE(shipped.str().empty());
    const CliRun r = run({"udev-rule"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, shipped.str());
}

}  // namespace
}  // namespace zr80::cli::testing
