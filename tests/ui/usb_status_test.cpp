// The window with an emulated ZR80: the search 2 s after start, the status
// bar, the transfer buttons, unplugging and plugging in again, the hint.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "main_window_fixture.h"
#include "session/session.h"
#include "sim/emulated_bus.h"
#include "ui/main_window.h"

namespace zr80::ui {
namespace {

class UsbStatusTest : public testing::EmulatedDeviceWindow {
  protected:
    QLabel* usbPanel() { return window.findChild<QLabel*>("PStatUSB"); }
    // The found button is used directly, so the name has to be that of an existing QPushButton.
    bool enabled(const char* name) { return window.findChild<QPushButton*>(name)->isEnabled(); }
};

TEST_F(UsbStatusTest, FoundAtStartLostOnUnplugFoundAgainOnPlug) {
    // The emulated device is marked in the title from the start and in the
    // panel once connected; the window tests without a bus show no mark.
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8(kWindowCaption) + " [Emulation]");
    EXPECT_EQ(usbPanel()->text(), " no device connected");
    EXPECT_TRUE(window.findChild<QTimer*>("TimUSBcon")->isActive()) << "the search is due";
    // Runs the search at once instead of waiting for the timer, which is inactive afterwards.
    searchNow();
    EXPECT_EQ(usbPanel()->text(), "connected:  ZR80 ver: 00.30 (emuliert)");
    EXPECT_EQ(usbPanel()->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_TRUE(usbPanel()->font().bold());
    EXPECT_TRUE(enabled("BRead"));
    EXPECT_TRUE(enabled("BWrite"));
    EXPECT_FALSE(enabled("BStartUpdate")) << "no firmware file loaded";
    EXPECT_FALSE(window.findChild<QTimer*>("TimUSBcon")->isActive()) << "the search runs once";

    bus->unplugZr80();
    // The reaction to the unplugging has to be processed before the panel is read.
    settle();
    EXPECT_EQ(usbPanel()->text(), " no device connected");
    EXPECT_EQ(usbPanel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(usbPanel()->font().bold());
    EXPECT_FALSE(enabled("BRead"));

    // No searchNow() this time: plugging in has to be enough for the window to connect again,
    // although the search timer is no longer running.
    bus->plugZr80();
    settle();
    EXPECT_EQ(usbPanel()->text(), "connected:  ZR80 ver: 00.30 (emuliert)");
    EXPECT_TRUE(enabled("BWrite"));
}

TEST_F(UsbStatusTest, OldFirmwareColoursThePanelAndExplainsItself) {
    // The version has to be set before the search, so that the device reports it on connecting. 0
    // and 29 appear as 00.29, one below the 00.30 that the hint names.
    bus->device().settings().firmware = {0, 29};
    searchNow();
    EXPECT_EQ(usbPanel()->text(), "connected:  ZR80 ver: 00.29 (emuliert)");
    // An outdated version changes the panel's background, the Window role, while the connection
    // state shows in the text colour.
    EXPECT_EQ(usbPanel()->palette().color(QPalette::Window), QColor(254, 252, 214));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.showVersionHint();
    QWidget* hint = window.hintWindow();
    ASSERT_TRUE(hint->isVisible());
    const QString text = hint->findChild<QPlainTextEdit*>("Mmymsg")->toPlainText();
    EXPECT_TRUE(text.startsWith(
        QString::fromUtf8("Die Firmware des angeschlossenen Gerätes ist offenbar veraltet!")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("00.30"));
    EXPECT_EQ(hint->height(), 120);
}

// Left in its boot loader by an update that broke off: the log says what to
// do, and the tip says it first, above the versions' lines, none cut off.
TEST_F(UsbStatusTest, ADeviceInItsBootLoaderIsToldToRunTheUpdateAgain) {
    bus->device().settings().mode = sim::RunMode::bootloader;
    searchNow();
    EXPECT_EQ(usbPanel()->text(), "connected:  ZR80 bootloader ver: 01.05 (emuliert)");
    const QString hintLine =
        QString::fromUtf8("Gerät im Bootloader – bitte das Firmware-Update erneut ausführen");
    EXPECT_TRUE(logLines().contains(hintLine)) << logLines().join(u'\n').toStdString();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.showVersionHint();
    QWidget* hint = window.hintWindow();
    ASSERT_TRUE(hint->isVisible());
    const auto* memo = hint->findChild<QPlainTextEdit*>("Mmymsg");
    const QStringList text = memo->toPlainText().split(u'\n');
    ASSERT_EQ(text.size(), 4) << memo->toPlainText().toStdString();
    EXPECT_EQ(text[0], hintLine);
    EXPECT_EQ(text[1], QString::fromUtf8("Die Firmware des angeschlossenen Gerätes ist offenbar "
                                         "veraltet!"));
    // Grown upwards: the bottom stays where the window of 120 px ends.
    EXPECT_GT(hint->height(), 120);
    const QRect frame = window.frameGeometry();
    EXPECT_EQ(hint->y() + hint->height(), frame.y() + frame.height() - 118 + 120);
    EXPECT_LE(memo->document()->size().height(), memo->viewport()->height()) << "every line shows";
}

// The device of kind 2 is found and named in the panel, yet both transfer buttons stay disabled:
// being connected is not enough to enable them.
TEST_F(UsbStatusTest, AnExtensionDeviceTakesNoConfiguration) {
    bus->device().settings().kind = 2;
    searchNow();
    EXPECT_EQ(usbPanel()->text(), "connected:  ZR80x4in4out ver: 00.30 (emuliert)");
    EXPECT_FALSE(enabled("BRead"));
    EXPECT_FALSE(enabled("BWrite"));
}

}  // namespace
}  // namespace zr80::ui
