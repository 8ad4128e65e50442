#pragma once

// The main window over a session whose bus holds one emulated ZR80 that
// restarts at once, as the window's device tests need it.

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>
#include <string>

#include "qt_test_support.h"
#include "session/session.h"
#include "session/system_clock.h"
#include "sim/emulated_bus.h"
#include "ui/log_pane.h"
#include "ui/main_window.h"

namespace zr80::ui::testing {

class EmulatedDeviceWindow : public AppFixture<> {
  protected:
    static std::unique_ptr<sim::EmulatedBus> emulatedBus() {
        std::string warning;
        sim::SimOptions o;
        o.restartDelayMs = 0;
        return sim::makeEmulatedBus(o, warning);
    }
    void SetUp() override {
        window = std::make_unique<TFZR80>(*session, log);
        window->startUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }

    // The search that runs 2 s after start, now.
    void searchNow() { ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "TimUSBconTimer")); }
    // Lets the window take the bus's events and paint.
    void settle() {
        for (int k = 0; k < 5; ++k) {
            QTest::qWait(5);
            QCoreApplication::processEvents();
        }
    }
    QStringList logLines() {
        return window->findChild<QPlainTextEdit*>("Minfo")->toPlainText().split(u'\n');
    }

    TemporaryWorkingDirectory workDir;
    std::unique_ptr<sim::EmulatedBus> bus = emulatedBus();
    ScriptedDialogs dialogs;
    LogPane log;
    SystemClock clock;
    std::unique_ptr<Session> session = std::make_unique<Session>(log, dialogs, clock, bus.get());
    std::unique_ptr<TFZR80> window;
};

}  // namespace zr80::ui::testing
