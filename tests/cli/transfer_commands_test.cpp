// zr80ctl read and write against the emulated ZR80 kept in a state folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/atomic_file.h"
#include "cli_run.h"
#include "support/environment.h"

namespace zr80::cli::testing {
namespace {

class CliTransfer : public CliFiles {
  protected:
    void SetUp() override {
        ASSERT_EQ(run({"new", path("sys.hth")}).rc, 0);
        ASSERT_EQ(run({"edit", path("sys.hth"), "-o", path("sys.hth"), "Master:menu=2",
                       "Systemdaten/System-ID:MEsingle=42", "Slave 2:MEsingle=Halle 3"})
                      .rc,
                  0);
    }
    std::string state() const { return path("device"); }
};

TEST_F(CliTransfer, WriteThenReadBackEveryDevice) {
    for (const char* device : {"0", "2"}) {
        SCOPED_TRACE(device);
        // The one emulated device becomes Slave 2 after the Master.
        const CliRun w = run({"write", path("sys.hth"), "--device", device, "--yes",
                              "--change-role", "--simulate", "--sim-state", state()});
        EXPECT_EQ(w.rc, 0) << w.out << w.err;
        const std::string name = std::string(device) == "0" ? "Master" : "Slave2";
        EXPECT_NE(w.out.find("Gerät wurde mit den Daten für \"" + name + "\" beschrieben"),
                  std::string::npos)
            << w.out;

        const CliRun r = run({"read", path("read.hth"), "--device", device, "--from",
                              path("sys.hth"), "--simulate", "--sim-state", state()});
        EXPECT_EQ(r.rc, 0) << r.out << r.err;
        EXPECT_EQ(run({"cells", path("read.hth"), "33"}).out, "33 42\n");
    }
    // The name written into Slave 2's block came back into its block.
    const CliRun tree = run({"tree", path("read.hth")});
    EXPECT_NE(tree.out.find("Slave 2\tHalle 3"), std::string::npos) << tree.out;
}

// A device that holds exactly the file: the file read back from it equals
// the file; the firmware version the write found is listed apart.
TEST_F(CliTransfer, AFileReadBackFromTheDeviceItWasWrittenIntoEqualsIt) {
    for (const char* device : {"0", "2"}) {
        SCOPED_TRACE(device);
        const CliRun w = run({"write", path("sys.hth"), "--device", device, "--yes",
                              "--change-role", "--simulate", "--sim-state", state()});
        ASSERT_EQ(w.rc, 0) << w.out << w.err;
        const CliRun r = run({"read", path("read.hth"), "--device", device, "--from",
                              path("sys.hth"), "--simulate", "--sim-state", state()});
        ASSERT_EQ(r.rc, 0) << r.out << r.err;
        const CliRun d = run({"diff", path("sys.hth"), path("read.hth")});
        EXPECT_EQ(d.rc, 0) << d.out << d.err;
        EXPECT_EQ(d.out.rfind("Beim Schreiben eingetragen (zählen nicht):\n"
                              "  Projektinformationen/erkannte Firmware-Version: \"__.__\" -> ",
                              0),
                  0u)
            << d.out;
        // The device holds the same again: nothing to change but the stamps.
        const CliRun again = run({"write", path("read.hth"), "--device", device, "--yes", "--diff",
                                  "--simulate", "--sim-state", state()});
        EXPECT_EQ(again.rc, 0) << again.out << again.err;
        EXPECT_NE(again.out.find("ändern sich im Gerät \"" +
                                 std::string(std::string(device) == "0" ? "Master" : "Slave 2") +
                                 "\":\nKeine Unterschiede\n"),
                  std::string::npos)
            << again.out;
    }
}

TEST_F(CliTransfer, NoSuccessWithoutAVerifiedFlash) {
    const std::string incomplete =
        "die Konfiguration im Gerät ist unvollständig oder nicht geprüft - bitte erneut "
        "schreiben\n";
    const std::string untouched = "am Gerät wurde nichts verändert\n";
    struct Case {
        std::vector<std::string> extra;
        const char* says;
        std::string state;  // the end of the last line on stderr
    };
    const Case cases[] = {
        // An answer that never comes in the middle of writing (the first
        // 66 requests find and read the device for its backup).
        {{"--sim-fault", "drop@100"}, "Flash-Adresse 0x12", incomplete},
        // Pulled out while the device's configuration is read for its
        // backup: stopped before the first erase.
        {{"--sim-fault", "unplug@20"},
         "konnte nicht gelesen werden; es wurde nichts geschrieben",
         untouched},
        // A cell that does not take its bits.
        {{"--sim-fault", "stuckbits@0x12821"}, "!FEHLER VERIFY!", incomplete},
        // Pulled out after the first erase.
        {{"--sim-fault", "unplug@68"}, "beim Löschen, Flash-Adresse 0x12C00", incomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.back());
        std::vector<std::string> args{"write", path("sys.hth"), "--yes", "--simulate"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliRun r = run(args);
        EXPECT_EQ(r.rc, 1) << r.out;
        EXPECT_EQ(r.out.find("beschrieben"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_TRUE(r.err.size() >= c.state.size() &&
                    r.err.compare(r.err.size() - c.state.size(), c.state.size(), c.state) == 0)
            << r.err;
    }
}

// A write that broke off leaves its device "unvollständig" in the record;
// the same command again repairs it, without --change-role.
TEST_F(CliTransfer, AnInterruptedWriteIsUnvollstaendigAndAPlainRerunRepairsIt) {
    const std::vector<std::string> write{"write",      path("sys.hth"), "--yes",
                                         "--simulate", "--sim-state",   state()};
    const auto commission = [&](bool json) {
        std::vector<std::string> args{"commission", path("sys.hth")};
        if (json) args.push_back("--json");
        return run(args).out;
    };
    // After the second row (System-ID written, the name not yet) and after
    // the twenty-second (the system part whole, the Master's own part not).
    for (const char* fault : {"unplug@71", "unplug@91"}) {
        SCOPED_TRACE(fault);
        std::vector<std::string> broken = write;
        broken.insert(broken.end(), {"--sim-fault", fault});
        const CliRun b = run(broken);
        EXPECT_EQ(b.rc, 1) << b.out << b.err;
        EXPECT_EQ(lines(commission(false)).front().substr(0, 21), "Master\tunvollständig");
        EXPECT_NE(commission(true).find("{\"device\": \"Master\", \"state\": \"unvollständig\""),
                  std::string::npos)
            << commission(true);
        EXPECT_NE(
            run({"report", path("sys.hth")}).out.find("<td class=\"fehler\">unvollständig</td>"),
            std::string::npos);
        if (std::string(fault) == "unplug@71") {
            // Its own part still erased, it no longer says which device it is.
            std::vector<std::string> automatic = write;
            automatic.insert(automatic.end(), {"--device", "auto"});
            const CliRun a = run(automatic);
            EXPECT_EQ(a.rc, 1);
            EXPECT_EQ(a.err,
                      "zr80ctl: write: --device auto: das Gerät ist unvollständig beschrieben, "
                      "welches Gerät der Datei es war, lässt sich nicht mehr erkennen; --device N "
                      "schreibt es als Gerät N\n");
        }
        const CliRun again = run(write);
        EXPECT_EQ(again.rc, 0) << again.out << again.err;
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(lines(commission(false)).front().substr(0, 18), "Master\tgeschrieben");
    }
}

TEST_F(CliTransfer, WriteKeepsWhatTheDeviceHeldAndShowsWhatChanges) {
    ASSERT_EQ(run({"write", path("sys.hth"), "--yes", "--simulate", "--sim-state", state()}).rc, 0);
    ASSERT_EQ(
        run({"edit", path("sys.hth"), "-o", path("new.hth"), "Systemdaten/System-ID:MEsingle=43"})
            .rc,
        0);
    // Another System-ID makes it another system: the device changes its role.
    const CliRun w = run({"write", path("new.hth"), "--yes", "--diff", "--change-role",
                          "--simulate", "--sim-state", state()});
    ASSERT_EQ(w.rc, 0) << w.out << w.err;
    EXPECT_NE(w.out.find("Diese Einstellungen ändern sich im Gerät \"Master\":\n"
                         "Systemdaten/System-ID: \"ID: 42\" -> \"ID: 43\" [cells 33: 42 -> 43]"),
              std::string::npos)
        << w.out;
    // The backup the log names holds what the device held: System-ID 42.
    const std::string marker = "Die Konfiguration im Gerät \"Master\" wurde gesichert: ";
    const std::size_t at = w.out.find(marker);
    ASSERT_NE(at, std::string::npos) << w.out;
    const std::string backup =
        w.out.substr(at + marker.size(), w.out.find('\n', at) - at - marker.size());
    EXPECT_NE(backup.find(testing_support::inFolder("zr80-config", "backups")), std::string::npos)
        << backup;
    EXPECT_EQ(run({"cells", backup, "33"}).out, "33 42\n");
    // Without --diff and with --yes nothing is compared on the screen.
    const CliRun quiet =
        run({"write", path("new.hth"), "--yes", "--simulate", "--sim-state", state()});
    EXPECT_EQ(quiet.rc, 0);
    EXPECT_EQ(quiet.out.find("ändern sich"), std::string::npos) << quiet.out;
}

// The check's Fehler in the device to be written stop the write before the
// device is touched, --yes or not; --ignore-check lets it go on. Fehler in
// another device are printed with the comparison.
TEST_F(CliTransfer, FehlerOfTheCheckInTheDeviceStopTheWriteUnlessIgnored) {
    ASSERT_EQ(run({"edit", path("sys.hth"), "-o", path("bad.hth"),
                   "Slave 1/Repeaterfunktion:CLBrepeater=1"})
                  .rc,
              0);
    const std::string finding =
        "Fehler\tSlave 1/Repeaterfunktion\tSlave 1 soll für sich selbst wiederholen";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int rc;
        std::vector<std::string> err;  // in this order
        bool written;
    };
    const Case cases[] = {
        {"refused with --yes",
         {"--device", "1", "--yes"},
         1,
         {"zr80ctl: write: die Prüfung meldet 1 Fehler für das Gerät \"Slave 1\":\n", finding,
          "zr80ctl: write: es wurde nichts geschrieben; --ignore-check schreibt trotzdem\n"},
         false},
        {"written with --ignore-check",
         {"--device", "1", "--yes", "--ignore-check"},
         0,
         {finding, "zr80ctl: write: --ignore-check: es wird trotzdem geschrieben\n"},
         true},
        // The emulated device holds Slave 1 by now: the Master is a new role.
        {"another device's Fehler is only shown",
         {"--device", "0", "--yes", "--diff", "--change-role"},
         0,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"write", path("bad.hth")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (const char* o : {"--simulate", "--sim-state"})
            args.push_back(o);
        args.push_back(state());
        const CliRun w = run(args);
        EXPECT_EQ(w.rc, c.rc) << w.out << w.err;
        std::size_t at = 0;
        for (const std::string& part : c.err) {
            at = w.err.find(part, at);
            EXPECT_NE(at, std::string::npos) << part << "\n in: " << w.err;
        }
        EXPECT_EQ(w.out.find("wurde gesichert") != std::string::npos, c.written) << w.out;
        EXPECT_EQ(w.out.find("beschrieben") != std::string::npos, c.written) << w.out;
    }
    const CliRun master = run({"write", path("bad.hth"), "--device", "0", "--yes", "--diff",
                               "--simulate", "--sim-state", state()});
    EXPECT_EQ(master.rc, 0) << master.err;
    EXPECT_EQ(master.err.find("Fehler"), std::string::npos) << master.err;
    EXPECT_NE(master.out.find("Die Prüfung meldet außerdem:\n" + finding), std::string::npos)
        << master.out;
}

std::string contentOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `file` with cell `index`'s line holding `value`.
void setCellLine(const std::string& file, int index, std::int32_t value) {
    std::string text = contentOf(file);
    char key[16];
    std::snprintf(key, sizeof key, "[%05d]-", index);
    const std::size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    const std::size_t from = at + std::string(key).size();
    text.replace(from, text.find('\r', from) - from, std::to_string(value));
    std::ofstream(file, std::ios::binary) << text;
}

// Values the device cannot hold are named by check and never written: the
// emulated device's flash stays as it was, --ignore-check or not; another
// device, which does not receive the cell, is written.
TEST_F(CliTransfer, ValuesTheDeviceCannotHoldAreNeverWritten) {
    const auto write = [&](const char* file, std::vector<std::string> options) {
        std::vector<std::string> args{"write", path(file), "--yes"};
        args.insert(args.end(), options.begin(), options.end());
        for (const char* o : {"--simulate", "--sim-state"})
            args.push_back(o);
        args.push_back(state());
        return run(args);
    };
    ASSERT_EQ(write("sys.hth", {}).rc, 0);
    const std::string flash = (std::filesystem::path(state()) / "flash.bin").string();
    const std::string before = contentOf(flash);
    ASSERT_FALSE(before.empty());

    std::filesystem::copy_file(path("sys.hth"), path("wide.hth"));
    setCellLine(path("wide.hth"), 2434, 70000);  // the Master's Schwelle On
    std::filesystem::copy_file(path("sys.hth"), path("devices.hth"));
    setCellLine(path("devices.hth"), 91, 1000);  // Anzahl Geräte: every device's

    const CliRun check = run({"check", path("wide.hth")});
    EXPECT_EQ(check.rc, 1);
    EXPECT_EQ(
        check.out.rfind("Fehler\tMaster/Grundmodul/Schwelle On\tZelle 2434 enthält 70000; das "
                        "Gerät speichert an dieser Adresse nur 16 Bit (0 bis 65535). So lässt "
                        "sich \"Master\" nicht beschreiben",
                        0),
        0u)
        << check.out;
    EXPECT_NE(check.err.find("zr80ctl: !!! Warnung: \"" + path("wide.hth") +
                             "\": Zelle 2434 (Master/Grundmodul/Schwelle On) enthält 70000"),
              std::string::npos)
        << check.err;

    const std::string master =
        "zr80ctl: write: 1 Zelle enthält einen Wert, den das Gerät \"Master\" nicht speichern "
        "kann:\nFehler\tMaster/Grundmodul/Schwelle On\tZelle 2434 enthält 70000";
    const std::string refused =
        "zr80ctl: write: es wurde nichts geschrieben; auch --ignore-check schreibt solche Werte "
        "nicht\n";
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> options;
        std::string err;  // its beginning; refused: ends with `refused`
        bool written;
    };
    const Case cases[] = {
        {"refused", "wide.hth", {}, master, false},
        {"--ignore-check does not pass it", "wide.hth", {"--ignore-check"}, master, false},
        {"every device receives the system part",
         "devices.hth",
         {"--device", "1", "--change-role", "--ignore-check"},
         "zr80ctl: write: 1 Zelle enthält einen Wert, den das Gerät \"Slave 1\" nicht speichern "
         "kann:\nFehler\tKommunikation/Anzahl Geräte\tZelle 91 enthält 1000; das Gerät speichert "
         "an dieser Adresse nur 8 Bit (0 bis 255). So lässt sich kein Gerät beschreiben",
         false},
        // Last, as it does change the flash.
        {"Slave 1 does not receive the Master's cell",
         "wide.hth",
         {"--device", "1", "--change-role"},
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun w = write(c.file, c.options);
        EXPECT_EQ(w.rc, c.written ? 0 : 1) << w.out << w.err;
        EXPECT_EQ(w.out.find("Gerät wurde mit den Daten") != std::string::npos, c.written) << w.out;
        if (c.written) continue;
        EXPECT_EQ(w.err.rfind(c.err, 0), 0u) << w.err;
        EXPECT_TRUE(w.err.size() >= refused.size() &&
                    w.err.compare(w.err.size() - refused.size(), refused.size(), refused) == 0)
            << w.err;
        EXPECT_EQ(w.out.find("wurde gesichert"), std::string::npos) << "not even read: " << w.out;
        EXPECT_EQ(contentOf(flash), before) << "the device's flash is untouched";
    }
    EXPECT_NE(contentOf(flash), before);
}

// The device on the port says which device of which system it is: a new
// role needs --change-role (--yes is not enough), --device auto finds it.
TEST_F(CliTransfer, ADeviceOfAnotherRoleIsWrittenOnlyWhenAsked) {
    // sys.hth: System-ID 42, the Master, Slave 1 and Slave 2 ("Halle 3").
    ASSERT_EQ(run({"edit", path("sys.hth"), "-o", path("other.hth"),
                   "System:MEsingle=Wasserwerk Talheim", "Systemdaten/System-ID:MEsingle=17"})
                  .rc,
              0);
    const auto write = [&](const char* file, std::vector<std::string> options) {
        std::vector<std::string> args{"write", path(file), "--yes"};
        args.insert(args.end(), options.begin(), options.end());
        for (const char* o : {"--simulate", "--sim-state"})
            args.push_back(o);
        args.push_back(state());
        return run(args);
    };
    // An erased device asks nothing.
    ASSERT_EQ(write("other.hth", {"--device", "2"}).rc, 0);
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> options;
        int rc;
        const char* err;  // nothing: stderr stays empty
    };
    const Case cases[] = {
        {"another system",
         "sys.hth",
         {"--device", "2"},
         1,
         "zr80ctl: write: das Gerät enthält bisher \"Slave 2\" der Anlage \"Wasserwerk Talheim\" "
         "(System-ID 17); zum Überschreiben --change-role angeben\n"},
        {"--device auto refuses another system",
         "sys.hth",
         {"--device", "auto"},
         1,
         "zr80ctl: write: --device auto: das Gerät enthält \"Slave 2\" der Anlage \"Wasserwerk "
         "Talheim\" (System-ID 17), nicht die Anlage der Datei\n"},
        {"the same device of the same system", "other.hth", {"--device", "2"}, 0, nullptr},
        {"--device auto finds Slave 2", "other.hth", {"--device", "auto"}, 0, nullptr},
        {"another device of the same system",
         "other.hth",
         {"--device", "1"},
         1,
         "zr80ctl: write: das Gerät enthält bisher \"Slave 2\" der Anlage \"Wasserwerk Talheim\" "
         "(System-ID 17); zum Überschreiben --change-role angeben\n"},
        {"--change-role writes it",
         "other.hth",
         {"--device", "1", "--change-role"},
         0,
         "zr80ctl: write: das Gerät enthält bisher \"Slave 2\" der Anlage \"Wasserwerk Talheim\" "
         "(System-ID 17); --change-role: es wird als \"Slave 1\" beschrieben\n"},
        {"--device auto now finds Slave 1", "other.hth", {"--device", "auto"}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun w = write(c.file, c.options);
        EXPECT_EQ(w.rc, c.rc) << w.out << w.err;
        EXPECT_EQ(w.err, c.err ? std::string(c.err) : std::string()) << w.out;
        EXPECT_EQ(w.out.find("beschrieben") != std::string::npos, c.rc == 0) << w.out;
    }
    const CliRun slave1 = write("other.hth", {"--device", "auto"});
    EXPECT_NE(slave1.out.find("Gerät wurde mit den Daten für \"Slave1\" beschrieben"),
              std::string::npos)
        << slave1.out;
    // A device without configuration has no device of the file.
    std::filesystem::remove_all(state());
    const CliRun erased = write("other.hth", {"--device", "auto"});
    EXPECT_EQ(erased.rc, 1);
    EXPECT_NE(erased.err.find("--device auto: das Gerät enthält keine Konfiguration"),
              std::string::npos)
        << erased.err;
}

// read --from takes the device into the device of the file it holds, and
// refuses what it cannot tell as a device of the file unless --device N and
// --change-role say where it goes; a refused read leaves OUT.hth as it was.
TEST_F(CliTransfer, AReadGoesIntoTheDeviceItHoldsOrNowhere) {
    // sys.hth: System-ID 42, the Master, Slave 1 and Slave 2 ("Halle 3").
    // The device holds Slave 2; the files name Slave 2 otherwise, so that
    // what the read took shows.
    ASSERT_EQ(run({"write", path("sys.hth"), "--device", "2", "--yes", "--change-role",
                   "--simulate", "--sim-state", state()})
                  .rc,
              0);
    ASSERT_EQ(run({"edit", path("sys.hth"), "-o", path("same.hth"), "Slave 2:MEsingle=Halle 4"}).rc,
              0);
    ASSERT_EQ(run({"edit", path("same.hth"), "-o", path("foreign.hth"),
                   "Systemdaten/System-ID:MEsingle=43"})
                  .rc,
              0);
    // Only the Master and Slave 1 of the same system.
    ASSERT_EQ(run({"new", path("small.hth")}).rc, 0);
    ASSERT_EQ(run({"edit", path("small.hth"), "-o", path("small.hth"),
                   "Systemdaten/System-ID:MEsingle=42"})
                  .rc,
              0);
    const std::string out = path("out.hth");
    struct Case {
        const char* name;
        const char* from;  // nullptr: no --from
        std::vector<std::string> options;
        int rc;
        const char* err;     // the line on stderr; nullptr: none
        const char* device;  // the device whose name the read brought: "Slave 2\tHalle 3"
    };
    const Case cases[] = {
        {"auto: Slave 2 of this system", "same.hth", {}, 0, nullptr, "Slave 2"},
        {"--device auto, said", "same.hth", {"--device", "auto"}, 0, nullptr, "Slave 2"},
        {"--device 2 names it", "same.hth", {"--device", "2"}, 0, nullptr, "Slave 2"},
        {"--device 0 names another",
         "same.hth",
         {"--device", "0"},
         1,
         "zr80ctl: read: das Gerät enthält \"Slave 2\" dieser Anlage, nicht \"Master\"; "
         "--device auto oder --device 2 übernimmt es als \"Slave 2\", --change-role trotzdem als "
         "\"Master\"\n",
         nullptr},
        {"--device 0 --change-role",
         "same.hth",
         {"--device", "0", "--change-role"},
         0,
         nullptr,
         "Master"},
        {"auto: another system",
         "foreign.hth",
         {},
         1,
         "zr80ctl: read: --device auto: das Gerät enthält \"Slave 2\" der Anlage \"new system\" "
         "(System-ID 42), kein Gerät der Datei; --device N --change-role übernimmt es trotzdem "
         "als Gerät N\n",
         nullptr},
        {"another system, --device 2 alone",
         "foreign.hth",
         {"--device", "2"},
         1,
         "zr80ctl: read: das Gerät enthält \"Slave 2\" der Anlage \"new system\" (System-ID "
         "42), nicht \"Slave 2\"; --change-role trotzdem als \"Slave 2\"\n",
         nullptr},
        {"another system, --device 2 --change-role",
         "foreign.hth",
         {"--device", "2", "--change-role"},
         0,
         nullptr,
         "Slave 2"},
        {"auto: a device the file lacks",
         "small.hth",
         {},
         1,
         "zr80ctl: read: --device auto: das Gerät enthält \"Slave 2\" dieser Anlage, kein Gerät "
         "der Datei; --device N --change-role übernimmt es trotzdem als Gerät N\n",
         nullptr},
        {"a device the file lacks, --device 1 --change-role",
         "small.hth",
         {"--device", "1", "--change-role"},
         0,
         nullptr,
         "Slave 1"},
        // Without a system nothing tells it: into --device N, as always.
        {"no --from", nullptr, {}, 0, nullptr, "Master"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(writeFileAtomically(out, "as it was\n"), "");
        std::vector<std::string> args{"read", out};
        if (c.from) args.insert(args.end(), {"--from", path(c.from)});
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--simulate", "--sim-state", state()});
        const CliRun r = run(args);
        EXPECT_EQ(r.rc, c.rc) << r.out << r.err;
        EXPECT_EQ(r.err, c.err ? std::string(c.err) : std::string()) << r.out;
        std::string text, error;
        ASSERT_TRUE(readWholeFile(out, text, error)) << error;
        if (c.rc != 0) {
            EXPECT_EQ(text, "as it was\n");
            EXPECT_NE(r.out.find("Auslesen abgebrochen: das Gerät enthält \"Slave 2\""),
                      std::string::npos)
                << r.out;
            continue;
        }
        // The device's name went into the device named, no other.
        const std::string tree = run({"tree", out}).out;
        EXPECT_NE(tree.find("  " + std::string(c.device) + "\tHalle 3\n"), std::string::npos)
            << tree;
        EXPECT_EQ(tree.find("Halle 3"), tree.rfind("Halle 3")) << tree;
    }
    // An erased device is refused whatever is asked; OUT.hth stays.
    std::filesystem::remove_all(state());
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{},
          std::vector<std::string>{"--device", "0", "--change-role", "--accept-damaged"}}) {
        SCOPED_TRACE(joined(options));
        ASSERT_EQ(writeFileAtomically(out, "as it was\n"), "");
        std::vector<std::string> args{"read", out, "--from", path("same.hth")};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"--simulate", "--sim-state", state()});
        EXPECT_EQ(run(args).rc, 1);
        std::string text, error;
        ASSERT_TRUE(readWholeFile(out, text, error)) << error;
        EXPECT_EQ(text, "as it was\n");
    }
    // --device auto needs a system; --change-role needs a device named.
    EXPECT_EQ(run({"read", out, "--device", "auto", "--simulate"}).rc, 2);
    EXPECT_EQ(run({"read", out, "--from", path("same.hth"), "--change-role", "--simulate"}).rc, 2);
}

bool holdsLine(const std::vector<std::string>& screen, const std::string& line) {
    return std::find(screen.begin(), screen.end(), line) != screen.end();
}

// What is left on the terminal of the progress line once the command ends:
// the lines that still show a percent.
std::vector<std::string> progressLeft(const std::vector<std::string>& screen) {
    std::vector<std::string> left;
    for (const std::string& l : screen)
        if (l.find(" %") != std::string::npos) left.push_back(l);
    return left;
}

// On a terminal, stderr carries one line of where a read or write stands,
// drawn anew in place, out of the way of the log lines and gone at the end;
// into a pipe or a file nothing of it is written.
TEST_F(CliTransfer, AProgressLineOnATerminalOnly) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> phases;
        std::string logLine;
    };
    const Case cases[] = {
        {{"write", path("sys.hth"), "--yes", "--simulate", "--sim-state", state()},
         {"Lesen", "Löschen", "Schreiben", "Prüfen"},
         "Gerät wurde mit den Daten für \"Master\" beschrieben"},
        {{"read", path("read.hth"), "--simulate", "--sim-state", state()},
         {"Lesen"},
         "die Daten wurden ausgelesen und als Konfiguration für Gerät \"Master\" übernommen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CliRun piped = run(c.args);
        ASSERT_EQ(piped.rc, 0) << piped.out << piped.err;
        EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
        EXPECT_EQ(piped.err.find(" %"), std::string::npos) << piped.err;

        const CliRun shown = runOnTerminal(c.args);
        ASSERT_EQ(shown.rc, 0) << shown.out;
        for (const std::string& phase : c.phases)
            EXPECT_NE(shown.out.find("\r" + phase + " – "), std::string::npos) << phase;
        EXPECT_NE(shown.out.find("noch etwa "), std::string::npos) << "the time left";
        const std::vector<std::string> screen = screenLines(shown.out);
        EXPECT_TRUE(holdsLine(screen, c.logLine)) << shown.out;
        EXPECT_EQ(progressLeft(screen), std::vector<std::string>{}) << shown.out;
    }
}

// Every verified write is recorded beside the file; commission says which
// devices are done, and which the file has changed for since.
TEST_F(CliTransfer, CommissionSaysWhatIsWrittenAndWhatIsOutOfDate) {
    const auto states = [&] {
        const CliRun c = run({"commission", path("sys.hth")});
        EXPECT_EQ(c.rc, 0) << c.err;
        std::vector<std::string> out;
        for (const std::string& l : lines(c.out))
            out.push_back(l.substr(0, l.find('\t', l.find('\t') + 1)));
        return out;
    };
    EXPECT_EQ(states(),
              (std::vector<std::string>{"Master\toffen", "Slave 1\toffen", "Slave 2\toffen"}));
    ASSERT_EQ(run({"write", path("sys.hth"), "--yes", "--simulate", "--sim-state", state()}).rc, 0);
    EXPECT_TRUE(std::filesystem::exists(path("sys.inbetriebnahme.json")));
    EXPECT_EQ(states(), (std::vector<std::string>{"Master\tgeschrieben", "Slave 1\toffen",
                                                  "Slave 2\toffen"}));
    const CliRun json = run({"commission", path("sys.hth"), "--json"});
    EXPECT_EQ(json.out.rfind("{\"devices\": [{\"device\": \"Master\", \"state\": "
                             "\"geschrieben\", \"writtenAt\": \"",
                             0),
              0u)
        << json.out;
    EXPECT_NE(json.out.find("\"firmware\": \"00.30\"}"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("{\"device\": \"Slave 2\", \"state\": \"offen\", \"writtenAt\": "
                            "null, \"firmware\": null}]}\n"),
              std::string::npos)
        << json.out;
    // The report carries the same.
    const CliRun report = run({"report", path("sys.hth")});
    EXPECT_NE(report.out.find("</td><td class=\"ok\">geschrieben</td>"), std::string::npos)
        << report.out;
    // A change of the Master's settings makes its write out of date; saving
    // again (new date) does not.
    ASSERT_EQ(
        run({"edit", path("sys.hth"), "-o", path("sys.hth"), "Master/Grundmodul:MEschwelleOn=5000"})
            .rc,
        0);
    EXPECT_EQ(states()[0], "Master\tveraltet");
    // The record belongs to the file's name: a copy of the file has none.
    std::filesystem::copy_file(path("sys.hth"), path("copy.hth"));
    EXPECT_EQ(lines(run({"commission", path("copy.hth")}).out).front().substr(0, 12),
              "Master\toffen");
    // A damaged record is trouble, not "offen".
    ASSERT_EQ(writeFileAtomically(path("sys.inbetriebnahme.json"), "{\"x\": 1"), "");
    EXPECT_EQ(run({"commission", path("sys.hth")}).rc, 2);
}

// A device of the system written in another role no longer holds its old
// one: the old one is open again.
TEST_F(CliTransfer, ADeviceWrittenInAnotherRoleLeavesItsOldRoleOpen) {
    const auto write = [&](const char* device) {
        return run({"write", path("sys.hth"), "--device", device, "--yes", "--change-role",
                    "--simulate", "--sim-state", state()});
    };
    ASSERT_EQ(write("1").rc, 0);
    const CliRun second = write("2");
    ASSERT_EQ(second.rc, 0) << second.err;
    EXPECT_NE(second.out.find("Inbetriebnahme: \"Slave 1\" gilt wieder als offen; das Gerät, "
                              "das es enthielt, ist jetzt \"Slave 2\""),
              std::string::npos)
        << second.out;
    const std::vector<std::string> states = lines(run({"commission", path("sys.hth")}).out);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[1].substr(0, 13), "Slave 1\toffen");
    EXPECT_EQ(states[2].substr(0, 19), "Slave 2\tgeschrieben");
}

TEST_F(CliTransfer, MistakesAndNoAnswer) {
    EXPECT_EQ(run({"write", path("sys.hth"), "--device", "5", "--yes", "--simulate"}).rc, 2);
    EXPECT_EQ(run({"read", path("x.hth"), "--device", "x", "--simulate"}).rc, 2);
    const CliRun gone = run({"read", path("x.hth"), "--simulate", "--sim-fault", "unplug@1"});
    EXPECT_EQ(gone.rc, 1);
    EXPECT_FALSE(std::filesystem::exists(path("x.hth"))) << "nothing saved without a read";
    if (!testing_support::standardInputIsTerminal()) {
        // Without --yes the question goes to a terminal there is none of: No.
        const CliRun no = run({"write", path("sys.hth"), "--simulate"});
        EXPECT_EQ(no.rc, 1);
        EXPECT_NE(no.out.find("Abbruch \"Geraet beschreiben\""), std::string::npos) << no.out;
    }
}

}  // namespace
}  // namespace zr80::cli::testing

#include "base/atomic_file.h"
#include "firmware/hhx_file.h"

namespace zr80::cli::testing {
namespace {

class CliUpdate : public CliFiles {
  protected:
    void SetUp() override {
        words.assign(firmware::kFileLastWord + 1, 0xFFFF);
        for (std::uint32_t a = 0x400; a < 0x1000; ++a)
            words[a] = static_cast<std::uint16_t>(a % 2 ? (a >> 3) & 0xFF : a ^ 0x5A5A);
        write("base.hhx", "1");
        write("buzzer.hhx", "11");
    }
    void write(const char* name, const std::string& code) {
        ASSERT_EQ(
            writeFileAtomically(
                path(name), firmware::hhxText(firmware::buildHhxLines(
                                words, 0xFFF, {"ZR80", code, "0", "0", "31", "01.01.2027"}, 3))),
            "");
    }
    std::vector<std::uint16_t> words;
};

TEST_F(CliUpdate, UpdatesThroughTheBootLoaderOnlyTheRightKind) {
    const std::string state = path("dev");
    const CliRun ok =
        run({"update", path("base.hhx"), "--yes", "--simulate", "--sim-state", state});
    EXPECT_EQ(ok.rc, 0) << ok.out << ok.err;
    EXPECT_NE(ok.out.find("Firmware erfolgreich übertragen"), std::string::npos) << ok.out;

    const CliRun wrong =
        run({"update", path("buzzer.hhx"), "--yes", "--simulate", "--sim-state", state});
    EXPECT_EQ(wrong.rc, 1);
    EXPECT_NE(wrong.out.find("!!! hhx-file und Gerät passen nicht zusammen"), std::string::npos)
        << wrong.out;
}

// The update's progress line runs from the wait for the boot loader to the
// switch back; the lines said meanwhile stand whole, and nothing of it stays.
TEST_F(CliUpdate, AProgressLineOnATerminalOnly) {
    const std::vector<std::string> args{"update", path("base.hhx"), "--yes", "--simulate"};
    const CliRun piped = run(args);
    ASSERT_EQ(piped.rc, 0) << piped.out << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;

    const CliRun shown = runOnTerminal(args);
    ASSERT_EQ(shown.rc, 0) << shown.out;
    for (const char* phase : {"\rWarte auf Bootloader...", "\rLöschen – ", "\rSchreiben – ",
                              "\rPrüfen – ", "\rUmschalten – "})
        EXPECT_NE(shown.out.find(phase), std::string::npos) << phase;
    const std::vector<std::string> screen = screenLines(shown.out);
    // Said while the switch back runs.
    EXPECT_TRUE(holdsLine(screen, "Firmware erfolgreich übertragen")) << shown.out;
    EXPECT_FALSE(holdsLine(screen, "Warte auf Bootloader...")) << shown.out;
    EXPECT_EQ(progressLeft(screen), std::vector<std::string>{}) << shown.out;
}

TEST_F(CliUpdate, NoSuccessWhenTheBootLoaderStaysAwayOrTheFlashDiffers) {
    struct Case {
        const char* fault;
        const char* says;
    };
    for (const Case& c : {Case{"noreturn", "!!!"}, Case{"stuckbits@0x500", "FEHLER VERIFY"}}) {
        SCOPED_TRACE(c.fault);
        const CliRun r =
            run({"update", path("base.hhx"), "--yes", "--simulate", "--sim-fault", c.fault});
        EXPECT_EQ(r.rc, 1) << r.out;
        EXPECT_EQ(r.out.find("erfolgreich übertragen"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // A firmware file without data lines loads, but is not written.
    writeFileAtomically(path("empty.hhx"), "-dev 1.1\r\n:000001" + std::string(42, '0') + "\r\n");
    const CliRun empty = run({"update", path("empty.hhx"), "--yes", "--simulate"});
    EXPECT_EQ(empty.rc, 1);
    EXPECT_NE(empty.out.find("enthält keine Daten"), std::string::npos) << empty.out;

    const CliRun damaged = [&] {
        std::string t;
        std::string e;
        readWholeFile(path("base.hhx"), t, e);
        t[t.find("\r\n:") + 4] ^= 1;  // a checksum digit
        writeFileAtomically(path("bad.hhx"), t);
        return run({"update", path("bad.hhx"), "--yes", "--simulate"});
    }();
    EXPECT_EQ(damaged.rc, 1);
    EXPECT_NE(damaged.out.find("Fehler bei \"laden Firmware-Datei\""), std::string::npos)
        << damaged.out;
}

}  // namespace
}  // namespace zr80::cli::testing

namespace zr80::cli::testing {
namespace {

constexpr const char* kMsgNoApplicationPart =
    "aber die Anwendung des Geräts hat sich danach nicht gemeldet";

// Requests of an update of 0x400..0x7FF through the command line: system
// read 1, switch 2, the boot loader's system read 3, erase 4, write 5-36,
// verify 37-68, switch back 69.
class CliUpdateSafety : public CliFiles {
  protected:
    void SetUp() override {
        words.assign(firmware::kFileLastWord + 1, 0xFFFF);
        for (std::uint32_t a = 0x400; a < 0x800; ++a)
            words[a] = static_cast<std::uint16_t>(a % 2 ? (a >> 3) & 0xFF : a ^ 0x5A5A);
        write("new.hhx", 0x7FF, "31");
        write("same.hhx", 0x7FF, "30");
        write("old.hhx", 0x7FF, "29");
        // A version that is no number: "-fir 0.3b".
        std::string text, error;
        ASSERT_TRUE(readWholeFile(path("new.hhx"), text, error)) << error;
        const std::size_t fir = text.find("-fir");
        text.replace(fir, text.find("\r\n", fir) - fir, "-fir 0.3b");
        ASSERT_EQ(writeFileAtomically(path("beta.hhx"), text), "");
    }
    void write(const char* name, std::uint32_t top, const char* firmL) {
        ASSERT_EQ(
            writeFileAtomically(path(name),
                                firmware::hhxText(firmware::buildHhxLines(
                                    words, top, {"ZR80", "1", "1", "0", firmL, "01.01.2027"}, 3))),
            "");
    }
    CliRun update(const char* file, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"update", path(file), "--yes", "--simulate"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    std::vector<std::uint16_t> words;
};

TEST_F(CliUpdateSafety, ExitCodesSayWhatTheDeviceIsLeftIn) {
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> extra;
        int rc;
        const char* says;           // on stdout
        const char* notSaid;        // nowhere on stdout
        const char* err = nullptr;  // the last line on stderr
    };
    const Case cases[] = {
        // The emulated application reports 00.30 after any update.
        {"done", "same.hhx", {}, 0, "arbeitet wieder mit seiner Anwendung", "!!!"},
        {"anotherVersionReported",
         "new.hhx",
         {},
         0,
         "!!! Warnung: das Gerät meldet nach dem Update die Firmware-Version 00.30, die Datei "
         "nennt 00.31 - bitte prüfen, ob die richtige Datei geladen war !!!",
         nullptr},
        // The switch back is lost: written and verified, no application.
        {"noApplication",
         "new.hhx",
         {"--sim-fault", "unplug@69"},
         3,
         kMsgNoApplicationPart,
         nullptr},
        // The very first answer is lost: nobody knows what is plugged in.
        {"noAnswer",
         "new.hhx",
         {"--sim-fault", "drop@1"},
         1,
         "Das Gerät hat nicht geantwortet",
         "passen nicht zusammen"},
        // An older file than the device runs (0.30).
        {"downgrade",
         "old.hhx",
         {},
         1,
         "keine ältere Firmware",
         "erfolgreich übertragen",
         "zr80ctl: update: die Datei enthält eine ältere Firmware (00.29) als das Gerät (00.30); "
         "--allow-downgrade erlaubt das"},
        {"downgradeAllowed",
         "old.hhx",
         {"--allow-downgrade"},
         0,
         "Firmware erfolgreich übertragen",
         nullptr},
        // A version that is no number counts as older.
        {"unreadableVersion",
         "beta.hhx",
         {},
         1,
         "keine ältere Firmware",
         "erfolgreich übertragen",
         "zr80ctl: update: die Firmware-Version der Datei (\"0.3b\") ist keine Zahl H.L und "
         "zählt als älter als die des Geräts (00.30); --allow-downgrade erlaubt das"},
        {"unreadableVersionAllowed",
         "beta.hhx",
         {"--allow-downgrade"},
         0,
         "!!! Warnung: die Datei nennt keine lesbare Firmware-Version (\"0.3b\")",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = update(c.file, c.extra);
        EXPECT_EQ(r.rc, c.rc) << r.out << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        if (c.notSaid) {
            EXPECT_EQ(r.out.find(c.notSaid), std::string::npos) << r.out;
        }
        if (c.err) {
            EXPECT_EQ(lines(r.err).back(), c.err) << r.err;
        }
    }
}

// Toolchain output that runs into the calibration page: converted, but
// never written into a device.
TEST_F(CliUpdateSafety, AFileReachingTheCalibrationPageIsRefusedUntouched) {
    std::string hex;
    const auto record = [&hex](int type, std::uint32_t address, std::vector<int> data) {
        std::vector<int> r{static_cast<int>(data.size()), static_cast<int>(address >> 8 & 0xFF),
                           static_cast<int>(address & 0xFF), type};
        r.insert(r.end(), data.begin(), data.end());
        int sum = 0;
        char digits[4];
        hex += ':';
        for (int b : r) {
            std::snprintf(digits, sizeof digits, "%02X", b);
            hex += digits;
            sum += b;
        }
        std::snprintf(digits, sizeof digits, "%02X", -sum & 0xFF);
        hex += std::string(digits) + "\n";
    };
    // Byte addresses are twice the word addresses: words 0x400 to 0x1241F.
    std::uint32_t segment = 0x10000;
    for (std::uint32_t a = 0x800; a < 0x24840; a += 16) {
        if (a >> 16 != segment) {
            segment = a >> 16;
            record(4, 0, {0, static_cast<int>(segment)});
        }
        record(
            0, a & 0xFFFF,
            {0x11, 0x11, 0x11, 0, 0x11, 0x11, 0x11, 0, 0x11, 0x11, 0x11, 0, 0x11, 0x11, 0x11, 0});
    }
    hex += ":00000001FF\n";
    ASSERT_EQ(writeFileAtomically(path("long.hex"), hex), "");
    ASSERT_EQ(run({"hex2hhx", path("long.hex"), path("long.hhx")}).rc, 0);
    const std::string state = path("dev");
    const CliRun r = run({"update", path("long.hhx"), "--yes", "--simulate", "--sim-state", state});
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_NE(r.out.find("in die Kalibrierdaten des Geräts (0x12400 bis 0x127FF)"),
              std::string::npos)
        << r.out;
    // Refused before anything went to the device, so no copy was kept.
    EXPECT_EQ(r.out.find("Sicherung der Firmware-Datei"), std::string::npos) << r.out;
    const CliRun dev = run({"device", "--simulate", "--sim-state", state});
    EXPECT_NE(dev.out.find("mode: application"), std::string::npos) << dev.out;
}

TEST_F(CliUpdateSafety, TheNoteKeepsTheRealModeAndTheCopyTheFilesVersion) {
    const std::string backups = path("backups");
    // The folder of the program's data: XDG_DATA_HOME on Linux, LOCALAPPDATA
    // on Windows (ZR80_LOCALAPPDATA in its place in tests).
#ifdef _WIN32
    const char* const kDataHome = "ZR80_LOCALAPPDATA";
#else
    const char* const kDataHome = "XDG_DATA_HOME";
#endif
    const char* before = std::getenv(kDataHome);
    const std::string previous = before ? before : "";
    testing_support::setEnvironment(kDataHome, path("data"));
    const CliRun r = update("new.hhx");
    ASSERT_EQ(r.rc, 0) << r.out << r.err;
    bool copy = false, note = false;
    for (const auto& e :
         std::filesystem::directory_iterator(path("data") + "/zr80-config/backups")) {
        const std::string name = e.path().filename().string();
        if (name.find("_Firmware_0_31.hhx") != std::string::npos) copy = true;
        if (name.find("_Firmware_0_31.txt") != std::string::npos) {
            std::string text, error;
            ASSERT_TRUE(readWholeFile(e.path().string(), text, error));
            EXPECT_NE(text.find("lief mit seiner Anwendung; Firmware-Version vor dem Update: "
                                "00.30"),
                      std::string::npos)
                << text;
            note = true;
        }
    }
    EXPECT_TRUE(copy);
    EXPECT_TRUE(note);
    if (previous.empty())
        testing_support::unsetEnvironment(kDataHome);
    else
        testing_support::setEnvironment(kDataHome, previous);
}

class CliSafety : public CliTransfer {};

TEST_F(CliSafety, OnlyDevicesThatHoldAConfigurationAreReadOrWritten) {
    for (const char* kind : {"0", "2", "7"}) {
        SCOPED_TRACE(kind);
        const std::string sim = std::string("--simulate=") + kind;
        const CliRun w = run({"write", path("sys.hth"), "--yes", sim});
        EXPECT_EQ(w.rc, 1);
        EXPECT_NE(w.out.find("enthält keine Konfiguration"), std::string::npos) << w.out;
        EXPECT_EQ(w.out.find("beschrieben"), std::string::npos) << w.out;
        const CliRun r = run({"read", path("r.hth"), sim});
        EXPECT_EQ(r.rc, 1);
        EXPECT_FALSE(std::filesystem::exists(path("r.hth")));
    }
}

TEST_F(CliSafety, AHalfWrittenDeviceIsNoConfigurationUnlessAccepted) {
    ASSERT_EQ(run({"write", path("sys.hth"), "--yes", "--simulate", "--sim-state", state()}).rc, 0);
    // Stopped in the middle of writing: the rest of the area stays erased.
    const CliRun half = run({"write", path("sys.hth"), "--yes", "--simulate", "--sim-state",
                             state(), "--sim-fault", "drop@100"});
    ASSERT_EQ(half.rc, 1);
    const CliRun r = run({"read", path("r.hth"), "--simulate", "--sim-state", state()});
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_NE(r.out.find("aufeinanderfolgende Adressen ab 0x12"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("--accept-damaged"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(path("r.hth")));
    const CliRun taken =
        run({"read", path("r.hth"), "--accept-damaged", "--simulate", "--sim-state", state()});
    EXPECT_EQ(taken.rc, 0) << taken.out << taken.err;
    // The write that repairs it reads the damaged device first and goes on.
    const CliRun repair =
        run({"write", path("sys.hth"), "--yes", "--simulate", "--sim-state", state()});
    EXPECT_EQ(repair.rc, 0) << repair.out;
    EXPECT_EQ(run({"read", path("r2.hth"), "--simulate", "--sim-state", state()}).rc, 0);
}

TEST_F(CliSafety, ADeviceGoneAtTheFirstRequestSaysNothingChanged) {
    const CliRun r =
        run({"write", path("sys.hth"), "--yes", "--simulate", "--sim-fault", "unplug@2"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("das Gerät ist unverändert"), std::string::npos) << r.out << r.err;
}

}  // namespace
}  // namespace zr80::cli::testing

#include "support/lock_holder.h"

namespace zr80::cli::testing {
namespace {

// Another program holds the emulated device (its state folder): nothing is
// sent, and the holder is named.
TEST_F(CliTransfer, ADeviceHeldByAnotherProgramIsLeftAlone) {
    ASSERT_EQ(run({"device", "--simulate", "--sim-state", state()}).rc, 0);
    testing_support::LockHolder other(state() + "/.lock");
    ASSERT_GT(other.pid(), 0);
    const std::string busy =
        deviceBusyText(testing_support::seenHolderPid(static_cast<int>(other.pid())));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"write", path("sys.hth"), "--yes"},
          std::vector<std::string>{"read", path("r.hth")}}) {
        std::vector<std::string> full = args;
        full.insert(full.end(), {"--simulate", "--sim-state", state()});
        const CliRun r = run(full);
        SCOPED_TRACE(args.front());
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find("zr80ctl: " + args.front() + ": " + busy), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("beschrieben"), std::string::npos) << r.out;
    }
    other.release();
    EXPECT_EQ(run({"write", path("sys.hth"), "--yes", "--simulate", "--sim-state", state()}).rc, 0);
}

}  // namespace
}  // namespace zr80::cli::testing
