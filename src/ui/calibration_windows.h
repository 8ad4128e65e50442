#pragma once

#include <QDialog>

#include "calibration/cal_in_window.h"
#include "calibration/cal_out_window.h"
#include "ui/control_binder.h"

class QTimer;

namespace zr80::ui {

class WindowTransferPort;

// What both calibration windows share: the binding of their model, the
// timer that follows the model, and the close that stops it first. Every
// action runs with the transfer port busy, so that a page transfer keeps
// the windows painting and takes no other input meanwhile.
class CalibrationDialog : public QDialog {
    Q_OBJECT

  public:
    CalibrationDialog(calibration::CalibrationWindow& model, WindowTransferPort& port,
                      QWidget* parent);
    ~CalibrationDialog() override;
    CalibrationDialog(const CalibrationDialog&) = delete;
    CalibrationDialog& operator=(const CalibrationDialog&) = delete;

    QTimer* timer() const { return timer_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    // Runs `action` as one operator action: port busy, widgets synced after.
    void act(const std::function<void()>& action);
    void sync();

    calibration::CalibrationWindow& model_;
    WindowTransferPort& port_;
    ControlBinder binder_;
    QTimer* timer_;
    bool closing_ = false;
};

// The input calibration window.
class TFcalIn : public CalibrationDialog {
    Q_OBJECT

  public:
    TFcalIn(calibration::CalInWindow& model, WindowTransferPort& port, bool service,
            QWidget* parent = nullptr);
    // Opens it for the input node `ixNow` (the page is read once the window
    // shows) and returns when it is closed.
    int open(int ixNow);

  private:
    calibration::CalInWindow& in_;
};

// The output calibration window.
class TFCalOut : public CalibrationDialog {
    Q_OBJECT

  public:
    TFCalOut(calibration::CalOutWindow& model, WindowTransferPort& port, bool service,
             QWidget* parent = nullptr);
    int open(int ixNow);

  private:
    calibration::CalOutWindow& out_;
};

}  // namespace zr80::ui
