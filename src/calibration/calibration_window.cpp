#include "calibration/calibration_window.h"

#include "calibration/calibration_math.h"
#include "device/connection.h"
#include "device/protocol.h"
#include "device/transfers.h"
#include "model/address_map.h"
#include "model/configuration.h"
#include "model/constants.h"

namespace zr80::calibration {

std::string msgNotBaseModule(ChannelKind kind, const Channel& c) {
    const bool input = kind == ChannelKind::input;
    return "!!! Kalibrierung von \"" + (input ? inputName(c) : outputName(c)) + "\" (\"" +
           deviceCaption(c.device) + "\", Erweiterung " + std::to_string(c.module) +
           ") nicht möglich: über USB " +
           (input ? "misst das Gerät nur die Eingänge" : "steuert das Gerät nur die Ausgänge") +
           " des Grundmoduls" + (input ? "" : " an") + " - nur diese lassen sich kalibrieren !!!";
}

std::optional<std::string> calibrationRefusal(const Configuration& cfg, bool usbOpen,
                                              ChannelKind kind, int ixNow) {
    const Channel c = kind == ChannelKind::input ? inputOfNode(ixNow) : outputOfNode(ixNow);
    const bool input = kind == ChannelKind::input;
    const bool valid = c.device >= 0 && c.device < kMaxTreeDevices && c.module >= 0 &&
                       c.module < kSlotsPerDevice && c.number >= 1 && c.number <= 4 &&
                       (input ? inputNode(c) : outputNode(c)) == ixNow;
    if (!valid)
        return std::string("!!! Kalibrierung nicht möglich: im Editor ist kein ") +
               (input ? "Eingang" : "Ausgang") + " gewählt !!!";
    if (c.module != 0) return msgNotBaseModule(kind, c);
    if (!usbOpen) return std::string(kMsgCalibrationNeedsUsb);
    if (cfg.ix_usb != c.device)
        return "!!! Kalibrierung von \"" + deviceCaption(c.device) +
               "\" nicht möglich: für USB ist \"" + deviceCaption(cfg.ix_usb) +
               "\" gewählt - bitte zuerst im Baum das Gerät für USB wählen (Kontextmenü: \"(USB) " +
               deviceCaption(c.device) + " als aktuelles Gerät setzen\") !!!";
    return std::nullopt;
}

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
