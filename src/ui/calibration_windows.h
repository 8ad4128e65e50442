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
    // Opens it for the node `ixNow` (the page is read once the window
    // shows, so that the operator sees it) and returns when it is closed.
    int openFor(int ixNow);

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

  private:
    calibration::CalInWindow& in_;
};

// The output calibration window.
class TFCalOut : public CalibrationDialog {
    Q_OBJECT

  public:
    TFCalOut(calibration::CalOutWindow& model, WindowTransferPort& port, bool service,
             QWidget* parent = nullptr);

  private:
    calibration::CalOutWindow& out_;
};

}  // namespace zr80::ui
