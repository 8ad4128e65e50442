// The window's lock against suspending, through Qt D-Bus against logind as
// python3-dbusmock plays it: taken by the program while a configuration is
// written and a firmware updated, released after, and nothing of it shows
// or waits when there is no logind to give it.
//
// Qt connects to the system bus once per process and keeps that connection:
// the tests share one bus of their own, and the test without any system bus
// needs a process of its own (as ctest runs every test).
#include "ui/dbus_inhibitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/main_program.h"
#include "check/write_findings.h"
#include "compare/config_diff.h"
#include "session/session.h"
#include "setup/device_options.h"
#include "sim/emulated_bus.h"
#include "support/lock_probe.h"
#include "support/logind_mock.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"

namespace zr80::ui {
namespace {

using namespace std::chrono_literals;
using testing_support::Inhibitor;
using testing_support::LockProbe;
using testing_support::LogindMock;
using testing_support::PrivateSystemBus;

const Inhibitor kWriting{"sleep:idle", "zr80-config", "Konfiguration wird geschrieben", "block"};
const Inhibitor kUpdating{"sleep:idle", "zr80-config", "Firmware-Update läuft", "block"};

// The window's session over the emulated device, its lock from Qt D-Bus on
// the system bus at `address`, which Qt must not have connected to another
// in this process yet.
class QtSessionTest : public ::testing::Test {
  protected:
    void useSystemBus(const std::string& address) {
        static std::optional<std::string> chosen;  // the first for Qt in this process
        if (chosen && *chosen != address)
            GTEST_SKIP() << "Qt keeps the system bus it found first (" << *chosen
                         << "): run this test in a process of its own, as ctest does";
        chosen = address;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        bus.setRestartDelayMs(0);
        session.setSuspendInhibitor(&inhibitor);
        session.newFile();
        ASSERT_TRUE(session.findDevice());
    }
    void TearDown() override { session.setTransferWindow(nullptr); }

    DBusSuspendInhibitor inhibitor{QStringLiteral("zr80-config")};
    sim::EmulatedBus bus;
    testing_support::RecordingPorts ports;
    Session session{ports, ports, ports, &bus};
};

// With a bus of the tests' own, one for all of them in this process.
class DBusInhibitorTest : public QtSessionTest {
  protected:
    void SetUp() override {
        if (const std::string missing = testing_support::logindMockMissing(); !missing.empty())
            GTEST_SKIP() << missing;
        static const std::unique_ptr<PrivateSystemBus> shared =
            std::make_unique<PrivateSystemBus>();
        systemBus = shared.get();
        useSystemBus(systemBus->address());
    }
    PrivateSystemBus* systemBus = nullptr;
};

// With none at all.
class NoSystemBusTest : public QtSessionTest {
  protected:
    void SetUp() override { useSystemBus("unix:path=" + temp.file("nowhere")); }
    testing_support::TempDir temp;
};

TEST_F(DBusInhibitorTest, TheLockIsHeldUntilItIsDropped) {
    const LogindMock logind(*systemBus);
    std::unique_ptr<SuspendLock> lock = inhibitor.inhibit("Firmware-Update läuft");
    ASSERT_TRUE(lock);
    EXPECT_EQ(logind.inhibitors(), std::vector<Inhibitor>{kUpdating});
    // A program started meanwhile does not keep the session awake for ever.
    EXPECT_TRUE(::fcntl(dynamic_cast<FdSuspendLock&>(*lock).fd(), F_GETFD) & FD_CLOEXEC);
    lock.reset();
    EXPECT_TRUE(logind.noneHeld());
}

// The program as zr80-config builds it, over the emulated device, agreeing
// to every question.
TEST_F(DBusInhibitorTest, TheProgramHoldsItWhileWriting) {
    struct Agreeing : MessageBoxDialogs {
        bool confirmYesCancel(const std::string&, const std::string&) override { return true; }
        bool confirmYesNo(const std::string&, const std::string&) override { return true; }
        SaveAnswer askSaveChanges(const std::string&) override { return SaveAnswer::no; }
        bool confirmDeviceChanges(const std::string&, const ConfigDiff*,
                                  const WriteFindings*) override {
            return true;
        }
        bool confirmRoleChange(const std::string&, const std::string&) override { return true; }
        bool confirmWriteDespiteFindings(const std::string&, const WriteFindings&) override {
            return true;
        }
    } dialogs;
    setup::DeviceOptions options;
    options.simulate = true;
    app::MainProgram program(options, false, &dialogs);
    Session& s = program.session();
    ASSERT_TRUE(s.newFile());
    ASSERT_TRUE(s.findDevice());

    const LogindMock logind(*systemBus);
    LockProbe probe(logind);
    s.setTransferWindow(&probe);
    EXPECT_EQ(s.writeToDevice(), device::TransferResult::success);
    s.setTransferWindow(nullptr);
    EXPECT_TRUE(probe.heldOnly(kWriting));
    EXPECT_TRUE(logind.noneHeld());
}

TEST_F(DBusInhibitorTest, ASessionWithItHoldsItWhileUpdating) {
    const LogindMock logind(*systemBus);
    LockProbe probe(logind);
    session.setTransferWindow(&probe);
    ASSERT_TRUE(
        session.firmware().loadHhxFile(std::string(ZR80_SOURCE_DIR) + "/fuzz/corpus/hhx/tiny.hhx"));
    EXPECT_EQ(session.updateFirmware().result, device::TransferResult::success) << ports.all();
    EXPECT_TRUE(probe.heldOnly(kUpdating));
    EXPECT_TRUE(logind.noneHeld());
}

// Where the lock cannot be had the write runs as it always did: no line of
// the log, no error, and the call gives up within its time.
TEST_F(DBusInhibitorTest, WithoutLogindNothingFailsAndNothingWaits) {
    struct Case {
        const char* name;
        bool logind;
        std::string inhibit;  // python for Inhibit instead of the template's
    };
    const Case cases[] = {
        {"no logind on the bus", false, ""},
        {"logind refuses", true,
         "raise dbus.exceptions.DBusException('Zugriff verweigert', "
         "name='org.freedesktop.DBus.Error.AccessDenied')"},
        {"logind does not answer", true, "time.sleep(5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LogindMock> logind;
        if (c.logind) logind = std::make_unique<LogindMock>(*systemBus);
        if (!c.inhibit.empty()) logind->replaceInhibit(c.inhibit);
        DBusSuspendInhibitor quick(QStringLiteral("zr80-config"), 200ms);
        session.setSuspendInhibitor(&quick);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(quick.inhibit("Konfiguration wird geschrieben"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);

        session.processDeviceEvents();
        ports.lines.clear();
        EXPECT_EQ(session.writeToDevice(), device::TransferResult::success) << ports.all();
        EXPECT_FALSE(ports.has("!!!")) << ports.all();
        EXPECT_TRUE(ports.has("Gerät wurde mit den Daten für \"Master\" beschrieben", true));
        session.setSuspendInhibitor(&inhibitor);
    }
}

TEST_F(NoSystemBusTest, NothingFailsAndNothingWaits) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(inhibitor.inhibit("Konfiguration wird geschrieben"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    EXPECT_EQ(session.writeToDevice(), device::TransferResult::success) << ports.all();
    EXPECT_FALSE(ports.has("!!!")) << ports.all();
    EXPECT_TRUE(ports.has("Gerät wurde mit den Daten für \"Master\" beschrieben", true));
}

}  // namespace
}  // namespace zr80::ui

int main(int argc, char** argv) {
    // Qt D-Bus wants the application object before its first connection;
    // the window is built offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
