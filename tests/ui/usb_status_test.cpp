// The window with an emulated ZR80: the search 2 s after start, the status
// bar, the transfer buttons, unplugging and plugging in again, the hint.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "qt_test_support.h"
#include "session/session.h"
#include "session/system_clock.h"
#include "sim/emulated_bus.h"
#include "ui/log_pane.h"
#include "ui/main_window.h"

namespace zr80::ui {
namespace {

using testing::AppFixture;
using testing::ScriptedDialogs;

class UsbStatusTest : public AppFixture<> {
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

    QLabel* usbPanel() { return window->findChild<QLabel*>("PStatUSB"); }
    bool enabled(const char* name) { return window->findChild<QPushButton*>(name)->isEnabled(); }
    void searchNow() {
        auto* timer = window->findChild<QTimer*>("TimUSBcon");
        ASSERT_TRUE(timer->isActive());
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "TimUSBconTimer"));
    }
    // Lets the window take the bus's events.
    void settle() {
        for (int k = 0; k < 5; ++k) {
            QTest::qWait(5);
            QCoreApplication::processEvents();
        }
    }

    testing::TemporaryWorkingDirectory workDir;
    std::unique_ptr<sim::EmulatedBus> bus = emulatedBus();
    ScriptedDialogs dialogs;
    LogPane log;
    SystemClock clock;
    std::unique_ptr<Session> session = std::make_unique<Session>(log, dialogs, clock, bus.get());
    std::unique_ptr<TFZR80> window;
};

TEST_F(UsbStatusTest, FoundAtStartLostOnUnplugFoundAgainOnPlug) {
    EXPECT_EQ(usbPanel()->text(), " no device connected");
    searchNow();
    EXPECT_EQ(usbPanel()->text(), "connected:  ZR80 ver: 00.30");
    EXPECT_EQ(usbPanel()->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_TRUE(usbPanel()->font().bold());
    EXPECT_TRUE(enabled("BRead"));
    EXPECT_TRUE(enabled("BWrite"));
    EXPECT_FALSE(enabled("BStartUpdate")) << "no firmware file loaded";
    EXPECT_FALSE(window->findChild<QTimer*>("TimUSBcon")->isActive()) << "the search runs once";

    bus->unplugZr80();
    settle();
    EXPECT_EQ(usbPanel()->text(), " no device connected");
    EXPECT_EQ(usbPanel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(usbPanel()->font().bold());
    EXPECT_FALSE(enabled("BRead"));

    bus->plugZr80();
    settle();
    EXPECT_EQ(usbPanel()->text(), "connected:  ZR80 ver: 00.30");
    EXPECT_TRUE(enabled("BWrite"));
}

TEST_F(UsbStatusTest, OldFirmwareColoursThePanelAndExplainsItself) {
    bus->device().settings().firmware = {0, 29};
    searchNow();
    EXPECT_EQ(usbPanel()->text(), "connected:  ZR80 ver: 00.29");
    EXPECT_EQ(usbPanel()->palette().color(QPalette::Window), QColor(254, 252, 214));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->showVersionHint();
    QWidget* hint = window->hintWindow();
    ASSERT_TRUE(hint->isVisible());
    const QString text = hint->findChild<QPlainTextEdit*>("Mmymsg")->toPlainText();
    EXPECT_TRUE(text.startsWith(
        QString::fromUtf8("Die Firmware des angeschlossenen Gerätes ist offenbar veraltet!")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("00.30"));
    EXPECT_EQ(hint->height(), 120);
}

TEST_F(UsbStatusTest, AnExtensionDeviceTakesNoConfiguration) {
    bus->device().settings().kind = 2;
    searchNow();
    EXPECT_EQ(usbPanel()->text(), "connected:  ZR80x4in4out ver: 00.30");
    EXPECT_FALSE(enabled("BRead"));
    EXPECT_FALSE(enabled("BWrite"));
}

}  // namespace
}  // namespace zr80::ui
