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

#include "cli_run.h"
#include "files/atomic_file.h"

namespace zr80::cli::testing {
namespace {

struct Finished {
    int rc = -1;
    std::string out, err;
};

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

    // Starts `zr80ctl write`, sends `signals` once the backup line is out
    // (the write has been agreed and begins), and waits for the end.
    Finished writeWith(const std::vector<int>& signals) {
        int out[2];
        if (::pipe(out) != 0) return {};
        const std::string err = path("stderr.txt");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(e, STDERR_FILENO);
            ::close(out[0]);
            const std::string sys = path("sys.hth"), dev = path("dev"),
                              data = "XDG_DATA_HOME=" + path("data");
            ::putenv(const_cast<char*>(data.c_str()));
            ::execl(ZR80CTL_PATH, "zr80ctl", "write", sys.c_str(), "--yes", "--simulate",
                    "--sim-state", dev.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        Finished f;
        bool sent = false;
        char buf[4096];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) {
            f.out.append(buf, static_cast<std::size_t>(n));
            if (!sent && f.out.find("wurde gesichert") != std::string::npos) {
                sent = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                for (int s : signals) {
                    ::kill(pid, s);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
        }
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        f.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::string e;
        readWholeFile(err, f.err, e);
        return f;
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

}  // namespace
}  // namespace zr80::cli::testing
