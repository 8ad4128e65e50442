#include "calibration/calibration_window.h"

#include "calibration/calibration_math.h"
#include "device/connection.h"
#include "device/protocol.h"
#include "device/transfers.h"

namespace zr80::calibration {

CalibrationWindow::CalibrationWindow(device::Connection& connection, device::Transfers& transfers,
                                     std::function<void()> beep)
    : connection_(connection), transfers_(transfers), beep_(std::move(beep)) {
    Bcancel.text = "Abbruch";
}

std::optional<std::string> CalibrationWindow::operate(const std::string& name,
                                                      const std::string& value) {
    auto refused = controls_.operate(name, value);
    if (!refused) changed();
    return refused;
}

void CalibrationWindow::FormClose() {
    setTimer(false);
}

void CalibrationWindow::setTimer(bool running) {
    if (timer.running == running) return;
    timer.running = running;
    if (onTimerSwitched) onTimerSwitched(running);
}

bool CalibrationWindow::deviceFree() const {
    return connection_.usbOpen && !transfers_.running() && !connection_.link().busy();
}

bool CalibrationWindow::readPage() {
    pageRead_ = false;
    try {
        pageRead_ = transfers_.readFlash(protocol::kCalibrationPage, kPageWords) ==
                    device::TransferResult::success;
    } catch (const std::exception&) {
        pageRead_ = false;
    }
    if (!pageRead_) info(kMsgPageNotRead);
    return pageRead_;
}

bool CalibrationWindow::writePage() {
    bool ok = false;
    try {
        ok = transfers_.writeCalibrationPage(protocol::kCalibrationPage) ==
             device::TransferResult::success;
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) info(kMsgPageNotWritten);
    return ok;
}

void CalibrationWindow::writePageAndReopen(const std::string& doneLine) {
    if (!writePage()) {
        setTimer(true);
        changed();
        return;
    }
    opening();
    // The opening clears the pane; the outcome stays in view below it.
    info("");
    info(doneLine);
    changed();
}

void CalibrationWindow::lostDevice(const std::exception& e) {
    setTimer(false);
    info(kMsgDeviceLost);
    info("    (" + std::string(e.what()) + ")");
}

}  // namespace zr80::calibration
