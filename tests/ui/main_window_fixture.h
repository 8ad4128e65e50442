#pragma once

// The main window as the program wires it, for the window's tests: the ports
// (the window's log pane, recording dialogs, the system clock), the session
// over a bus (the machine's none, or one emulated ZR80) and the window, in a
// fresh working directory, where the window keeps its start settings.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>
#include <string>
#include <utility>

#include "model/layout.h"
#include "qt_test_support.h"
#include "session/session.h"
#include "session/system_clock.h"
#include "sim/emulated_bus.h"
#include "support/recording_ports.h"
#include "ui/log_pane.h"
#include "ui/main_window.h"

namespace zr80::ui::testing {

// How long a test waits for what it expects before it fails.
inline constexpr int kPatienceMs = 5000;

// Lets the event loop run until `done` holds, for kPatienceMs at most; the
// checks after it tell what did not come.
template <class Done>
void waitUntil(Done done) {
    static_cast<void>(QTest::qWaitFor(done, kPatienceMs));
}

// One run of the program: ports, session and main window, over `emulated`
// (none: a machine without devices).
struct ProgramRun {
    explicit ProgramRun(std::unique_ptr<sim::EmulatedBus> emulated = nullptr)
        : bus(std::move(emulated)) {}

    // The window's child `name` of type T.
    template <class T>
    T* child(const char* name) const {
        T* w = window.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QAction* action(const char* name) const { return child<QAction>(name); }
    void trigger(const char* name) const {
        if (QAction* a = action(name)) a->trigger();
    }
    QStringList logLines() const {
        return child<QPlainTextEdit>("Minfo")->toPlainText().split(u'\n');
    }

    std::unique_ptr<sim::EmulatedBus> bus;
    testing_support::RecordingDialogs dialogs;
    LogPane log;
    zr80::SystemClock clock;
    Session session{log, dialogs, clock, bus.get()};
    TFZR80 window{session, log};
};

// The first two bases of a window test come before the program's run: the
// application object, then the working directory.
struct InFreshWorkingDirectory {
    TemporaryWorkingDirectory workDir;
};

class MainWindowFixture : public AppFixture<>, public InFreshWorkingDirectory, public ProgramRun {
  protected:
    explicit MainWindowFixture(std::unique_ptr<sim::EmulatedBus> emulated = nullptr)
        : ProgramRun(std::move(emulated)) {}

    // Shows the window and waits until it is on the screen.
    void showExposed() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // ... and in front, taking the keyboard.
    void showActive() {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// A started window and an edit to make.
class EditWindowTest : public MainWindowFixture {
  protected:
    EditWindowTest() { window.startUp(); }

    // Commits a value to "Meldeintervall" as the editor does.
    void editMeldeintervall(const std::string& ms) {
        session.cfg.focusNode(kNodeMeldeintervall);
        ASSERT_FALSE(session.editor.operate("MEsingle", ms));
    }
    std::int32_t meldeintervall() const { return session.cfg.cfgImage[kAddrMeldeintervall]; }
};

// A started window, on the screen, whose bus holds one emulated ZR80 that
// restarts at once, as the window's device tests need it.
class EmulatedDeviceWindow : public MainWindowFixture {
  protected:
    EmulatedDeviceWindow() : MainWindowFixture(emulatedBus()) {}
    void SetUp() override {
        window.startUp();
        showExposed();
    }

    // The search that runs 2 s after start, now.
    void searchNow() { ASSERT_TRUE(QMetaObject::invokeMethod(&window, "TimUSBconTimer")); }
    // Lets the window take what the bus sent, and whatever that sets off,
    // until nothing waits on the bus's descriptor.
    void settle() {
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !busSignals(); }, kPatienceMs))
            << "the window does not take the bus's events";
        QCoreApplication::processEvents();
    }

  private:
    static std::unique_ptr<sim::EmulatedBus> emulatedBus() {
        std::string warning;
        sim::SimOptions o;
        o.restartDelayMs = 0;
        return sim::makeEmulatedBus(o, warning);
    }
    bool busSignals() const { return bus->waitForEvents(0); }
};

}  // namespace zr80::ui::testing
