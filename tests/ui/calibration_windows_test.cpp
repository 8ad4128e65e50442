// The calibration windows in the main window with the emulated device: each
// control of the models has its widget, the buttons open the windows (or
// say why not), the readings live and closing stops the timer.
#include "ui/calibration_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "emulated_device_fixture.h"
#include "ui/transfer_window.h"

namespace zr80::ui {
namespace {

class CalibrationWindowsTest : public testing::EmulatedDeviceWindow {
  protected:
    // The main window's input editor shows the Master's input 1.
    static constexpr int kIn1 = 2064;
    static constexpr int kOut1 = 2088;
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(name); }
    // The editor shows the node as an analog input or output, with its
    // calibration button.
    void showAnalog(int node, const char* kindControl) {
        session->editor.showNode(node);
        ASSERT_EQ(session->editor.operate(kindControl, "1"), std::nullopt);
        settle();
    }
};

TEST_F(CalibrationWindowsTest, EveryControlOfTheModelsHasItsWidget) {
    TFcom com(nullptr);
    QPushButton read, write, update;
    QPlainTextEdit firmware;
    WindowTransferPort port(com, read, write, update, firmware);
    for (const bool service : {false, true}) {
        calibration::CalInWindow in(session->connection, session->transfers, [] {});
        calibration::CalOutWindow out(session->connection, session->transfers, [] {});
        TFcalIn calIn(in, port, service);
        TFCalOut calOut(out, port, service);
        for (const std::string& name : in.controlNames())
            EXPECT_NE(calIn.findChild<QWidget*>(QString::fromStdString(name)), nullptr) << name;
        for (const std::string& name : out.controlNames())
            EXPECT_NE(calOut.findChild<QWidget*>(QString::fromStdString(name)), nullptr) << name;
        calIn.show();
        EXPECT_EQ(calIn.findChild<QWidget*>("Pdiagnose")->isVisible(), service);
    }
}

TEST_F(CalibrationWindowsTest, WithoutADeviceTheButtonsSaySo) {
    showAnalog(kIn1, "RBinAna");
    button("Bincal")->click();
    showAnalog(kOut1, "RBoutAna");
    button("BCalAnaOut")->click();
    EXPECT_EQ(logLines().filter("FEHLER: Kalibrierung nur mit USB-Verbindung möglich!").size(), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(CalibrationWindowsTest, InputWindowLivesAndStopsItsTimerOnClose) {
    searchNow();
    settle();
    ASSERT_TRUE(session->connection.usbOpen);
    showAnalog(kIn1, "RBinAna");
    QString title;
    QString raw;
    bool timerRan = false;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<TFcalIn*>(QApplication::activeModalWidget());
        if (!dialog) return;
        QTest::qWait(700);  // the page, then a reading
        title = dialog->windowTitle();
        raw = dialog->findChild<QLabel*>("LADroh")->text();
        timerRan = dialog->timer()->isActive();
        dialog->findChild<QPushButton*>("Bcancel")->click();
    });
    button("Bincal")->click();
    EXPECT_EQ(title, "Kalibrierung Eingang Master.Grundmodul.in1");
    EXPECT_TRUE(timerRan);
    EXPECT_NE(raw, "4095") << "a reading replaced the start value";
    const std::uint64_t requests = bus->requestCount();
    QTest::qWait(600);
    EXPECT_EQ(bus->requestCount(), requests) << "no reading after the window closed";
}

TEST_F(CalibrationWindowsTest, OutputWindowDrivesTheOutput) {
    searchNow();
    settle();
    showAnalog(kOut1, "RBoutAna");
    QString title;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<TFCalOut*>(QApplication::activeModalWidget());
        if (!dialog) return;
        QTest::qWait(700);
        title = dialog->windowTitle();
        dialog->findChild<QPushButton*>("Bcancel")->click();
    });
    button("BCalAnaOut")->click();
    EXPECT_EQ(title, "Kalibrierung Ausgang Master.Grundmodul.out1");
    EXPECT_EQ(bus->device().outputs()[0], 12000) << "the target of 10000 mV";
}

}  // namespace
}  // namespace zr80::ui
