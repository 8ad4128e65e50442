// Ctrl+C and SIGTERM against the real zr80ctl process, writing into the
// emulated device with a little latency, so that the signal lands while
// the flash is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "cli_run.h"
#include "firmware/hhx_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace zr80::cli::testing {
namespace {

// A firmware file of three pages (0x400 to 0xFFF) of version 00.MINOR; the
// reason when it cannot be written.
std::string writeFirmwareFile(const std::string& file, const std::string& minor) {
    std::vector<std::uint16_t> words(firmware::kFileLastWord + 1, 0xFFFF);
    for (std::uint32_t a = 0x400; a < 0x1000; ++a)
        words[a] = static_cast<std::uint16_t>(a % 2 ? a & 0xFF : a * 3);
    return writeFileAtomically(file,
                               firmware::hhxText(firmware::buildHhxLines(
                                   words, 0xFFF, {"ZR80", "1", "0", "0", minor, "01.01.2027"}, 3)));
}

struct Finished {
    int rc = -1;
    std::string out, err;
};

// Whether process `pid` has a handler for SIGINT (SigCgt in its status).
bool catchesSigint(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::string status{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t at = status.find("SigCgt:");
    if (at == std::string::npos) return false;
    const unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
    return (mask >> (SIGINT - 1) & 1) != 0;
}

class CliSignals : public CliFiles {
  protected:
    void SetUp() override {
        ASSERT_EQ(run({"new", path("sys.hth")}).rc, 0);
        // A device that answers every request after 15 ms.
        ASSERT_EQ(run({"device", "--simulate", "--sim-state", path("dev")}).rc, 0);
        std::string json, error;
        ASSERT_TRUE(readWholeFile(path("dev") + "/device.json", json, error)) << error;
        const std::size_t at = json.find("\"latencyMs\"");
        ASSERT_NE(at, std::string::npos) << json;
        const std::size_t colon = json.find(':', at);
        const std::size_t end = json.find_first_of(",}\n", colon);
        json.replace(colon + 1, end - colon - 1, " 15");
        ASSERT_EQ(writeFileAtomically(path("dev") + "/device.json", json), "");
    }

    // Starts zr80ctl with `args` on the slow device, sends `signals`
    // `delayMs` after `trigger` is out on stdout (the sequence has begun;
    // empty: after the start), and waits for the end.
    Finished runWith(const std::vector<std::string>& args, const std::string& trigger,
                     const std::vector<int>& signals, int delayMs = 200) {
        int out[2];
        if (::pipe(out) != 0) return {};
        const std::string err = path("stderr.txt");
        std::vector<std::string> all{"zr80ctl"};
        all.insert(all.end(), args.begin(), args.end());
        for (const char* a : {"--simulate", "--sim-state"})
            all.push_back(a);
        all.push_back(path(state.c_str()));
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string data = "XDG_DATA_HOME=" + path("data");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(e, STDERR_FILENO);
            ::close(out[0]);
            ::putenv(const_cast<char*>(data.c_str()));
            ::execv(ZR80CTL_PATH, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        Finished f;
        bool sent = false;
        const auto send = [&] {
            sent = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            for (int s : signals) {
                ::kill(pid, s);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        };
        if (trigger.empty()) {
            // Once the program catches SIGINT (its handlers are in place),
            // never before: a signal before that would end it unasked.
            for (int k = 0; k < 500 && !catchesSigint(pid); ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            send();
        }
        char buf[4096];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) {
            f.out.append(buf, static_cast<std::size_t>(n));
            if (!sent && f.out.find(trigger) != std::string::npos) send();
        }
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        f.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::string e;
        readWholeFile(err, f.err, e);
        return f;
    }
    // The emulated device's state folder of the runs.
    std::string state = "dev";
    Finished writeWith(const std::vector<int>& signals) {
        return runWith({"write", path("sys.hth"), "--yes"}, "wurde gesichert", signals);
    }
};

TEST_F(CliSignals, AWriteEndsWhereTheDeviceIsSafeAndSaysSo) {
    struct Case {
        const char* name;
        std::vector<int> signals;
        int rc;
        const char* out;  // on stdout
        const char* err;  // the state line on stderr
    };
    const Case cases[] = {
        {"Ctrl+C once",
         {SIGINT},
         130,
         "Gerät wurde mit den Daten für \"Master\" beschrieben",
         "zr80ctl: write: abgebrochen (SIGINT): das Schreiben lief zu Ende, das Gerät ist "
         "vollständig beschrieben und geprüft"},
        {"SIGTERM once",
         {SIGTERM},
         143,
         "das Schreiben läuft zu Ende",
         "abgebrochen (SIGTERM): das Schreiben lief zu Ende"},
        {"Ctrl+C twice",
         {SIGINT, SIGINT},
         130,
         "Die Konfiguration im Gerät ist unvollständig - bitte erneut schreiben.",
         "zr80ctl: write: abgebrochen (SIGINT): die Konfiguration im Gerät ist unvollständig"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Finished f = writeWith(c.signals);
        EXPECT_EQ(f.rc, c.rc) << f.out << f.err;
        EXPECT_NE(f.out.find(c.out), std::string::npos) << f.out;
        EXPECT_NE(f.err.find(c.err), std::string::npos) << f.err;
    }
}

// A read stops at once and takes nothing; an update stops after the
// running exchange and leaves the device in its boot loader.
TEST_F(CliSignals, AReadAndAnUpdateStopAndSayWhatTheDeviceIsLeftIn) {
    const Finished read = runWith({"read", path("r.hth")}, "", {SIGINT});
    EXPECT_EQ(read.rc, 130) << read.out << read.err;
    EXPECT_NE(read.out.find("Am Gerät wurde nichts verändert, es wurde nichts übernommen."),
              std::string::npos)
        << read.out;
    EXPECT_NE(read.err.find("zr80ctl: read: abgebrochen (SIGINT): am Gerät wurde nichts verändert"),
              std::string::npos)
        << read.err;
    EXPECT_FALSE(std::filesystem::exists(path("r.hth")));

    ASSERT_EQ(writeFirmwareFile(path("fw.hhx"), "31"), "");
    const Finished update =
        // Past the boot loader's restart (300 ms), while the rows are written.
        runWith({"update", path("fw.hhx"), "--yes"}, "Sicherung der Firmware-Datei", {SIGTERM},
                800);
    EXPECT_EQ(update.rc, 143) << update.out << update.err;
    // Meant to land while the rows are written; a slow machine may still be
    // waiting for the boot loader, which says the same about what to do.
    EXPECT_NE(update.out.find("!!! Abbruch \"Firmware-Update\": auf Wunsch des Bedieners"),
              std::string::npos)
        << update.out;
    EXPECT_NE(update.out.find("Bootloader - bitte das Firmware-Update erneut ausführen."),
              std::string::npos)
        << update.out;
    EXPECT_NE(update.err.find("zr80ctl: update: abgebrochen (SIGTERM): das Gerät ist"),
              std::string::npos)
        << update.err;
    EXPECT_NE(update.err.find("im Bootloader - bitte das Update erneut ausführen"),
              std::string::npos)
        << update.err;
    EXPECT_EQ(update.out.find("erfolgreich übertragen"), std::string::npos) << update.out;
}

// A stop in each phase of an update, the search included, raised by the
// emulated device as a request reaches it. Requests of an update of three
// pages: the search's system read 1, switch 2, the boot loader's system
// read 3, erase 4-6, write 7-102, verify 103-198, switch back 199, the
// application's system read 200.
TEST_F(CliSignals, AStopInEachPhaseOfAnUpdateSaysWhatTheDeviceIsLeftIn) {
    ASSERT_EQ(writeFirmwareFile(path("fw.hhx"), "30"), "");
    struct Case {
        const char* name;
        const char* fault;
        bool inBootLoader;  // the device waits in its boot loader already
        int rc;
        const char* out;   // on stdout
        const char* err;   // the last line on stderr
        bool verified;     // the whole firmware was written and read back
        const char* mode;  // device.json's mode at the end; nullptr: either
    };
    const char* const untouched =
        "Abbruch \"Firmware-Update\": auf Wunsch des Bedieners - am Gerät wurde nichts verändert";
    const char* const stateInBootLoader =
        "zr80ctl: update: abgebrochen (SIGINT): das Gerät ist im Bootloader - bitte das Update "
        "erneut ausführen";
    const Case cases[] = {
        {"search", "sigint@1", false, 130, untouched,
         "zr80ctl: update: abgebrochen (SIGINT): am Gerät wurde nichts verändert", false,
         "application"},
        {"searchInBootLoader", "sigterm@1", true, 143, untouched,
         "zr80ctl: update: abgebrochen (SIGTERM): am Gerät wurde nichts verändert, es ist weiter "
         "im Bootloader - bitte das Update erneut ausführen",
         false, "bootloader"},
        {"waitingForTheBootLoader", "sigterm@2", false, 143,
         "auf Wunsch des Bedieners, bevor etwas gelöscht wurde !!! Das Gerät ist möglicherweise "
         "schon im Bootloader",
         "zr80ctl: update: abgebrochen (SIGTERM): das Gerät ist möglicherweise im Bootloader - "
         "bitte das Update erneut ausführen",
         false, nullptr},
        {"erasing", "sigint@5", false, 130,
         "beim Löschen, Flash-Adresse 0x00C00 !!! Das Gerät bleibt im Bootloader - bitte das "
         "Firmware-Update erneut ausführen.",
         stateInBootLoader, false, "bootloader"},
        {"writing", "sigint@50", false, 130,
         "beim Schreiben, Flash-Adresse 0x00980 !!! Das Gerät bleibt im Bootloader",
         stateInBootLoader, false, "bootloader"},
        {"verifying", "sigint@150", false, 130,
         "beim Verify, Flash-Adresse 0x00A00 !!! Das Gerät bleibt im Bootloader", stateInBootLoader,
         false, "bootloader"},
        {"switchingBack", "sigint@199", false, 130,
         "auf Wunsch des Bedieners beim Warten auf die Anwendung - die Firmware ist geschrieben "
         "und geprüft",
         "zr80ctl: update: abgebrochen (SIGINT): die Firmware ist geschrieben und geprüft - Gerät "
         "aus- und wieder einstecken",
         true, nullptr},
        {"applicationBack", "sigint@200", false, 130,
         "Das Gerät arbeitet wieder mit seiner Anwendung: ZR80 ver: 00.30",
         "zr80ctl: update: abgebrochen (SIGINT): das Update lief zu Ende, das Gerät arbeitet mit "
         "der neuen Firmware",
         true, "application"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = std::string("dev-") + c.name;
        ASSERT_EQ(run({"device", "--simulate", "--sim-state", path(state.c_str())}).rc, 0);
        if (c.inBootLoader) {
            std::string json, error;
            ASSERT_TRUE(readWholeFile(path(state.c_str()) + "/device.json", json, error)) << error;
            const std::size_t at = json.find("\"application\"");
            ASSERT_NE(at, std::string::npos) << json;
            json.replace(at, 13, "\"bootloader\"");
            ASSERT_EQ(writeFileAtomically(path(state.c_str()) + "/device.json", json), "");
        }
        // No signal from outside: the device raises it.
        const Finished f =
            runWith({"update", path("fw.hhx"), "--yes", "--sim-fault", c.fault}, "\x01", {});
        EXPECT_EQ(f.rc, c.rc) << f.out << f.err;
        EXPECT_NE(f.out.find(c.out), std::string::npos) << f.out;
        ASSERT_FALSE(f.err.empty());
        EXPECT_EQ(lines(f.err).back(), c.err) << f.err;
        // Success is said only of what happened.
        EXPECT_EQ(f.out.find("Firmware erfolgreich übertragen") != std::string::npos, c.verified)
            << f.out;
        if (std::string(c.name) != "applicationBack") {
            EXPECT_EQ(f.out.find("arbeitet wieder mit seiner Anwendung"), std::string::npos)
                << f.out;
        }
        if (c.mode) {
            std::string json, error;
            ASSERT_TRUE(readWholeFile(path(state.c_str()) + "/device.json", json, error)) << error;
            EXPECT_NE(json.find(std::string("\"mode\": \"") + c.mode + "\""), std::string::npos)
                << json;
        }
    }
}

}  // namespace
}  // namespace zr80::cli::testing
