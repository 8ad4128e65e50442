// zr80ctl's lock against suspending, through sd-bus against logind as
// python3-dbusmock plays it on a bus of the test's own: taken while a
// configuration is written and a firmware updated, released after, and
// nothing of it shows or waits when there is no logind to give it.
#include "cli/sd_bus_inhibitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "cli/workspace.h"
#include "sim/emulated_bus.h"
#include "support/lock_probe.h"
#include "support/logind_mock.h"
#include "support/temp_dir.h"

namespace zr80::cli::testing {
namespace {

using namespace std::chrono_literals;
using testing_support::Inhibitor;
using testing_support::LockProbe;
using testing_support::LogindMock;
using testing_support::PrivateSystemBus;

const Inhibitor kWriting{"sleep:idle", "zr80ctl", "Konfiguration wird geschrieben", "block"};
const Inhibitor kUpdating{"sleep:idle", "zr80ctl", "Firmware-Update läuft", "block"};

class SdBusInhibitor : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string missing = testing_support::logindMockMissing(); !missing.empty())
            GTEST_SKIP() << missing;
        systemBus = std::make_unique<PrivateSystemBus>();
        device.setRestartDelayMs(0);
    }
    // zr80ctl's session over the emulated device, its log in `log`; Fehler
    // of the system check do not stop its writes.
    std::unique_ptr<Workspace> workspace() {
        auto ws = std::make_unique<Workspace>(&device);
        ws->ports.printLogTo(&log);
        ws->ports.checkFindingsOn(nullptr, true);
        EXPECT_TRUE(ws->session.findDevice());
        return ws;
    }

    std::unique_ptr<PrivateSystemBus> systemBus;
    sim::EmulatedBus device;
    std::ostringstream log;
};

TEST_F(SdBusInhibitor, TheLockIsHeldUntilItIsDropped) {
    const LogindMock logind(*systemBus);
    SdBusSuspendInhibitor inhibitor("zr80ctl");
    std::unique_ptr<SuspendLock> lock = inhibitor.inhibit("Konfiguration wird geschrieben");
    ASSERT_TRUE(lock);
    EXPECT_EQ(logind.inhibitors(), std::vector<Inhibitor>{kWriting});
    // A program started meanwhile does not keep the session awake for ever.
    const int fd = dynamic_cast<FdSuspendLock&>(*lock).fd();
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    lock.reset();
    EXPECT_TRUE(logind.noneHeld());
}

// Each as a run of zr80ctl of its own.
TEST_F(SdBusInhibitor, ZR80ctlHoldsItWhileWritingAndUpdating) {
    const LogindMock logind(*systemBus);
    LockProbe probe(logind);
    {
        const auto ws = workspace();
        ws->session.setTransferWindow(&probe);
        ASSERT_EQ(ws->session.writeToDevice(), device::TransferResult::success) << log.str();
        EXPECT_TRUE(probe.heldOnly(kWriting));
        EXPECT_TRUE(logind.noneHeld());
    }
    probe.seen.clear();
    const auto ws = workspace();
    ws->session.setTransferWindow(&probe);
    ASSERT_TRUE(ws->session.firmware().loadHhxFile(std::string(ZR80_SOURCE_DIR) +
                                                   "/fuzz/corpus/hhx/tiny.hhx"));
    ws->ports.allowDowngrade(true);  // the file holds firmware 0.1
    EXPECT_EQ(ws->session.updateFirmware().result, device::TransferResult::success) << log.str();
    EXPECT_TRUE(probe.heldOnly(kUpdating));
    EXPECT_TRUE(logind.noneHeld());
}

// Where the lock cannot be had the write runs as it always did: no line of
// the log, no error, and the call gives up within its time.
TEST_F(SdBusInhibitor, WithoutLogindNothingFailsAndNothingWaits) {
    testing_support::TempDir temp;
    struct Case {
        const char* name;
        bool logind;
        std::string inhibit;  // python for Inhibit instead of the template's
        bool writes;
    };
    const Case cases[] = {
        {"no system bus", false, "", true},
        {"no logind on the bus", false, "", true},
        {"logind refuses", true,
         "raise dbus.exceptions.DBusException('Zugriff verweigert', "
         "name='org.freedesktop.DBus.Error.AccessDenied')",
         true},
        // Only the call itself: a write would wait the whole default time.
        {"logind does not answer", true, "time.sleep(5)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == std::string("no system bus"))
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + temp.file("nowhere")).c_str(), 1);
        else
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus->address().c_str(), 1);
        std::unique_ptr<LogindMock> logind;
        if (c.logind) logind = std::make_unique<LogindMock>(*systemBus);
        if (!c.inhibit.empty()) logind->replaceInhibit(c.inhibit);

        SdBusSuspendInhibitor inhibitor("zr80ctl", 200ms);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(inhibitor.inhibit("Konfiguration wird geschrieben"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
        if (c.writes) {
            log.str("");
            const auto ws = workspace();
            EXPECT_EQ(ws->session.writeToDevice(), device::TransferResult::success) << log.str();
            EXPECT_EQ(log.str().find("!!!"), std::string::npos) << log.str();
            EXPECT_NE(log.str().find("Gerät wurde mit den Daten für \"Master\" beschrieben"),
                      std::string::npos)
                << log.str();
        }
    }
}

}  // namespace
}  // namespace zr80::cli::testing
