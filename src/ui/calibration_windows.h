#pragma once

#include <QDialog>
#include <functional>
#include <initializer_list>

#include "calibration/cal_in_window.h"
#include "calibration/cal_out_window.h"
#include "ui/control_binder.h"

class QGridLayout;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zr80::ui {

class WindowTransferPort;

// What both calibration windows share: the binding of their model, the
// timer that follows the model and runs `tick`, the diagnostics shown in
// service mode, the parts of the layout both have, and the close that stops
// the timer first. Every action runs with the transfer port busy, so that a
// page transfer keeps the windows painting and takes no other input meanwhile.
class CalibrationDialog : public QDialog {
    Q_OBJECT

  public:
    CalibrationDialog(calibration::CalibrationWindow& model, WindowTransferPort& port, bool service,
                      std::function<void()> tick, QWidget* parent);
    ~CalibrationDialog() override;
    CalibrationDialog(const CalibrationDialog&) = delete;
    CalibrationDialog& operator=(const CalibrationDialog&) = delete;

    QTimer* timer() const { return timer_; }
    // Opens it for the node `ixNow` (the page is read once the window
    // shows, so that the operator sees it) and returns when it is closed.
    int openFor(int ixNow);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    // Runs `action` as one operator action: port busy, widgets synced after.
    void act(const std::function<void()>& action);
    void sync();
    // The grid that opens the window: the device and, below it, the channel
    // under `channelCaption`.
    QGridLayout* channelGrid(const char* channelCaption, const char* channelName,
                             const zr80::TextCtl& channel);
    // The pane of instructions and outcomes, taking the room to spare.
    void addInfoPane(QVBoxLayout* v);
    // The window's own buttons, then "Abbruch" at the far end.
    void addButtons(QVBoxLayout* v, std::initializer_list<QPushButton*> own);

    calibration::CalibrationWindow& model_;
    WindowTransferPort& port_;
    ControlBinder binder_;
    QTimer* timer_;
    bool closing_ = false;

  private:
    // Closing: the timer stops before anything else happens.
    void stopBeforeClosing();
};

// The input calibration window.
class TFcalIn : public CalibrationDialog {
    Q_OBJECT

  public:
    TFcalIn(calibration::CalInWindow& model, WindowTransferPort& port, bool service,
            QWidget* parent = nullptr);
};

// The output calibration window.
class TFCalOut : public CalibrationDialog {
    Q_OBJECT

  public:
    TFCalOut(calibration::CalOutWindow& model, WindowTransferPort& port, bool service,
             QWidget* parent = nullptr);
};

}  // namespace zr80::ui
