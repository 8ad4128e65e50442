// The calibration windows in the main window with the emulated device: each
// control of the models has its widget, the buttons open the windows (or
// say why not), the readings live and closing stops the timer.
#include "ui/calibration_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

#include "main_window_fixture.h"
#include "ui/transfer_window.h"

namespace zr80::ui {
namespace {

class CalibrationWindowsTest : public testing::EmulatedDeviceWindow {
  protected:
    // The main window's input editor shows the Master's input 1.
    static constexpr int kIn1 = 2064;
    static constexpr int kOut1 = 2088;
    QPushButton* button(const char* name) { return window.findChild<QPushButton*>(name); }
    // The editor shows the node as an analog input or output, with its
    // calibration button.
    void showAnalog(int node, const char* kindControl) {
        session.editor.showNode(node);
        ASSERT_EQ(session.editor.operate(kindControl, "1"), std::nullopt);
        settle();
    }
    // Clicks the button; whether a window opened. The click returns once the
    // window is closed again (it is modal). A calibration window is handed
    // to `afterTick` after every tick of its timer, when the tick's exchange
    // is done, until it closes; any other window is closed at once. A window
    // still open after kPatienceMs is closed, so that a test fails rather
    // than hangs. `anyWay` sends the click also to a disabled button, as a
    // shortcut or a script might.
    template <class T>
    bool clickAndWatch(const char* name, const std::function<void(T&)>& afterTick,
                       bool anyWay = false) {
        WhenShown<T> shown(afterTick);
        if (anyWay)
            emit button(name)->clicked(false);
        else
            button(name)->click();
        return shown.opened();
    }
    // Whether the button's click opens a window (closed at its first tick).
    bool clickOpensWindow(const char* name, bool anyWay = false) {
        return clickAndWatch<CalibrationDialog>(
            name, [](CalibrationDialog& w) { w.close(); }, anyWay);
    }

  private:
    // Watches the application for the windows that show.
    template <class T>
    class WhenShown : public QObject {
      public:
        explicit WhenShown(std::function<void(T&)> afterTick) : afterTick_(std::move(afterTick)) {
            QCoreApplication::instance()->installEventFilter(this);
        }
        bool opened() const { return opened_; }

      protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (!dialog || event->type() != QEvent::Show) return false;
            opened_ = true;
            if (T* window = qobject_cast<T*>(dialog)) {
                // After the window's own handler of the tick.
                connect(window->timer(), &QTimer::timeout, this,
                        [this, window] { afterTick_(*window); });
                QTimer::singleShot(testing::kPatienceMs, window, [window] { window->close(); });
            } else {
                QMetaObject::invokeMethod(dialog, &QWidget::close, Qt::QueuedConnection);
            }
            return false;
        }

      private:
        std::function<void(T&)> afterTick_;
        bool opened_ = false;
    };
};

TEST_F(CalibrationWindowsTest, EveryControlOfTheModelsHasItsWidget) {
    TFcom com(nullptr);
    QPushButton read, write, update;
    QPlainTextEdit firmware;
    WindowTransferPort port(com, read, write, update, firmware);
    for (const bool service : {false, true}) {
        calibration::CalInWindow& in = session.inputCalibration();
        calibration::CalOutWindow& out = session.outputCalibration();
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

// An extension module's channels cannot be calibrated: the button is off
// and says why, and its click path refuses too.
TEST_F(CalibrationWindowsTest, AnExtensionModuleHasNoCalibration) {
    searchNow();
    settle();
    ASSERT_TRUE(session.deviceOpen());
    session.cfg.addModule(0, 1);
    struct Case {
        const char* button;
        int node;
        const char* kindControl;
        const char* reasonLabel;
        const char* reason;
        std::string logLine;
    };
    for (const Case& c : {
             Case{"Bincal", kIn1 + 128, "RBinAna", "Lincal", kCalInputsBaseModuleOnly,
                  calibration::msgNotBaseModule(calibration::ChannelKind::input, {0, 1, 1})},
             Case{"BCalAnaOut", kOut1 + 128, "RBoutAna", "LCalAnaOut", kCalOutputsBaseModuleOnly,
                  calibration::msgNotBaseModule(calibration::ChannelKind::output, {0, 1, 1})},
         }) {
        SCOPED_TRACE(c.button);
        showAnalog(c.node, c.kindControl);
        QPushButton* b = button(c.button);
        EXPECT_TRUE(b->isVisible());
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.reason));
        auto* label = window.findChild<QLabel*>(c.reasonLabel);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), QString::fromUtf8(c.reason));

        const std::uint64_t requests = bus->requestCount();
        EXPECT_FALSE(clickOpensWindow(c.button, true));
        EXPECT_EQ(logLines().filter(QString::fromStdString(c.logLine)).size(), 1);
        EXPECT_EQ(bus->requestCount(), requests);
    }
    // Back on the base module the buttons work again and say nothing.
    showAnalog(kIn1, "RBinAna");
    EXPECT_TRUE(button("Bincal")->isEnabled());
    EXPECT_TRUE(button("Bincal")->toolTip().isEmpty());
    EXPECT_FALSE(window.findChild<QLabel*>("Lincal")->isVisible());
}

// The windows work on the device on USB: for a node of another device they
// do not open, and the log says which device is chosen and what to do.
TEST_F(CalibrationWindowsTest, OnlyTheDeviceOnUsbIsCalibrated) {
    searchNow();
    settle();
    ASSERT_TRUE(session.deviceOpen());
    session.cfg.ix_usb = 1;
    const QString line = QString::fromUtf8(
        "!!! Kalibrierung von \"Master\" nicht möglich: für USB ist \"Slave 1\" gewählt - bitte "
        "zuerst im Baum das Gerät für USB wählen (Kontextmenü: \"(USB) Master als aktuelles Gerät "
        "setzen\") !!!");
    const std::uint64_t requests = bus->requestCount();
    showAnalog(kIn1, "RBinAna");
    EXPECT_FALSE(clickOpensWindow("Bincal"));
    showAnalog(kOut1, "RBoutAna");
    EXPECT_FALSE(clickOpensWindow("BCalAnaOut"));
    EXPECT_EQ(logLines().filter(line).size(), 2);
    EXPECT_EQ(bus->requestCount(), requests) << "nothing read from the other device";

    // Chosen for USB, the Master's window opens.
    session.cfg.ix_usb = 0;
    EXPECT_TRUE(clickOpensWindow("BCalAnaOut"));
}

TEST_F(CalibrationWindowsTest, InputWindowLivesAndStopsItsTimerOnClose) {
    searchNow();
    settle();
    ASSERT_TRUE(session.deviceOpen());
    showAnalog(kIn1, "RBinAna");
    QString title;
    QString raw;
    bool timerRan = false;
    int tickMs = 0;
    QPointer<QTimer> timer;
    EXPECT_TRUE(clickAndWatch<TFcalIn>("Bincal", [&](TFcalIn& dialog) {
        // The page, then a reading.
        const QLabel* reading = dialog.findChild<QLabel*>("LADroh");
        if (reading->text() == "4095") return;
        title = dialog.windowTitle();
        raw = reading->text();
        timer = dialog.timer();
        timerRan = timer->isActive();
        tickMs = timer->interval();
        dialog.findChild<QPushButton*>("Bcancel")->click();
    }));
    EXPECT_EQ(title, "Kalibrierung Eingang Master.Grundmodul.in1");
    EXPECT_TRUE(timerRan);
    EXPECT_NE(raw, "4095") << "a reading replaced the start value";
    EXPECT_TRUE(!timer || !timer->isActive()) << "the timer ends with the window";
    // That nothing comes shows only once a tick's time has passed.
    const std::uint64_t requests = bus->requestCount();
    QTest::qWait(tickMs + tickMs / 5);
    EXPECT_EQ(bus->requestCount(), requests) << "no reading after the window closed";
}

// The readings refresh every tick; a value being typed stays as typed until
// Enter takes it, in both windows.
TEST_F(CalibrationWindowsTest, AFieldBeingTypedIntoKeepsWhatWasTyped) {
    struct Case {
        const char* button;
        int node;
        const char* kindControl;
        const char* field;
        const EditCtl& model;
    };
    const Case cases[] = {
        {"Bincal", kIn1, "RBinAna", "ME_KalIn_U", session.inputCalibration().ME_KalIn_U},
        {"BCalAnaOut", kOut1, "RBoutAna", "Emesswert", session.outputCalibration().Emesswert}};
    searchNow();
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        showAnalog(c.node, c.kindControl);
        int ticks = 0;
        QStringList seen;
        QString afterEnter;
        QString modelAfterEnter;
        EXPECT_TRUE(clickAndWatch<CalibrationDialog>(c.button, [&](CalibrationDialog& dialog) {
            auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(c.field));
            ++ticks;
            if (ticks == 1) {
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, QStringLiteral("985"));
                return;
            }
            seen << field->text();
            if (ticks < 4) return;
            QTest::keyClick(field, Qt::Key_Return);
            afterEnter = field->text();
            modelAfterEnter = QString::fromStdString(c.model.text);
            dialog.findChild<QPushButton*>("Bcancel")->click();
        }));
        EXPECT_EQ(seen, QStringList({"985", "985", "985"})) << "three ticks while typing";
        EXPECT_EQ(afterEnter, modelAfterEnter)
            << "after Enter the field shows what the window made of it";
    }
}

TEST_F(CalibrationWindowsTest, OutputWindowDrivesTheOutput) {
    searchNow();
    settle();
    showAnalog(kOut1, "RBoutAna");
    QString title;
    EXPECT_TRUE(clickAndWatch<TFCalOut>("BCalAnaOut", [&](TFCalOut& dialog) {
        // The page, then an exchange that sets the output.
        if (bus->device().outputs()[0] != 12000) return;
        title = dialog.windowTitle();
        dialog.findChild<QPushButton*>("Bcancel")->click();
    }));
    EXPECT_EQ(title, "Kalibrierung Ausgang Master.Grundmodul.out1");
    EXPECT_EQ(bus->device().outputs()[0], 12000) << "the target of 10000 mV";
}

}  // namespace
}  // namespace zr80::ui
