/*
 * Holds what the input and output calibration windows share: the test whether a channel can be
 * calibrated, the titles, the timer state, and the page transfers and exchanges with the device.
 * Standard exceptions from the device calls are caught here and become a false result with a line
 * in Minfo, so that the handlers of the windows only have to branch. A derived window supplies
 * opening(), which writePageAndReopen() calls again after a successful write. pageRead_ tells
 * whether the page shown came from the device.
 */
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

// Returns the reason for a refusal, or nothing when calibration may start. The index is validated
// first because the later messages name the channel. A channel on an extension module is refused
// before USB is looked at, since connecting would not help.
std::optional<std::string> calibrationRefusal(const Configuration& cfg, bool usbOpen,
                                              ChannelKind kind, int ixNow) {
    const Channel c = kind == ChannelKind::input ? inputOfNode(ixNow) : outputOfNode(ixNow);
    const bool input = kind == ChannelKind::input;
    // The last comparison catches nodes that lie inside a channel's block or before the first
    // channel, which the conversion alone would accept.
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

CalibrationWindow::CalibrationWindow(ChannelKind kind, device::Connection& connection,
                                     device::Transfers& transfers, std::function<void()> beep)
    : kind_(kind), connection_(connection), transfers_(transfers), beep_(std::move(beep)) {
    Bcancel.text = "Abbruch";
    Pdiagnose.visible = false;

    using K = ControlSet::Kind;
    controls_.addDisplay("LGeraet", &LGeraet);
    controls_.addDisplay("Minfo", &Minfo);
    // The timer is stopped before the close request is set, so no further exchange is started for
    // a window about to go.
    controls_.add("Bcancel", K::button, &Bcancel, {}, [this] {
        FormClose();
        closeRequested = true;
    });
    controls_.addDisplay("Pdiagnose", &Pdiagnose);
}

// changed() runs only for an accepted operation; a refusal goes back to the caller as text.
std::optional<std::string> CalibrationWindow::operate(const std::string& name,
                                                      const std::string& value) {
    auto refused = controls_.operate(name, value);
    if (!refused) changed();
    return refused;
}

void CalibrationWindow::FormClose() {
    setTimer(false);
}

// Clears the pane, so lines that are to stay visible have to be added afterwards. Output 2 of the
// master's base module gets the caption "Kalibrierung Ausgang Master.Grundmodul.out2".
void CalibrationWindow::openChannel() {
    const bool input = kind_ == ChannelKind::input;
    Minfo.lines.clear();
    channel_ = input ? inputOfNode(ixNow_) : outputOfNode(ixNow_);
    const std::string device = deviceName(channel_.device);
    LGeraet.text = device;
    caption = std::string(input ? "Kalibrierung Eingang " : "Kalibrierung Ausgang ") + device +
              moduleSuffix(channel_) + (input ? ".in" : ".out") + std::to_string(channel_.number);
}

void CalibrationWindow::closeOffExtensionModule() {
    // With this cleared, a later change of mode cannot enable the output calibration button again.
    pageRead_ = false;
    info(msgNotBaseModule(kind_, channel_));
    setTimer(false);
    changed();
}

void CalibrationWindow::warn(const std::string& line) {
    if (beep_) beep_();
    info("");
    info(line);
}

// Asking for the state it already has does nothing, so onTimerSwitched is told of real changes
// only and callers may repeat a request freely.
void CalibrationWindow::setTimer(bool running) {
    if (timer.running == running) return;
    timer.running = running;
    if (onTimerSwitched) onTimerSwitched(running);
}

// The connection must be open, with neither a page transfer nor a single request under way.
bool CalibrationWindow::deviceFree() const {
    return connection_.usbOpen() && !transfers_.running() && !connection_.link().busy();
}

namespace {

// True when the page transfer went through; a transfer that throws did not.
template <class Transfer>
bool succeeded(Transfer transfer) {
    // Exceptions not derived from std::exception still pass through to the caller.
    try {
        return transfer() == device::TransferResult::success;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool CalibrationWindow::readPage() {
    // Cleared before the transfer, so that the result of an earlier read does not count while this
    // one runs or if it fails.
    pageRead_ = false;
    pageRead_ =
        succeeded([this] { return transfers_.readFlash(protocol::kCalibrationPage, kPageWords); });
    if (!pageRead_) info(kMsgPageNotRead);
    return pageRead_;
}

bool CalibrationWindow::writePage() {
    const bool ok =
        succeeded([this] { return transfers_.writeCalibrationPage(protocol::kCalibrationPage); });
    if (!ok) info(kMsgPageNotWritten);
    return ok;
}

// The caller has stopped the timer. A failed write starts it again here and keeps the window as it
// is; after a good one opening() takes care of it and reads the page back from the device.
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

// True means only that the request did not throw. What the device answered is for the caller to
// check in the link's last answer.
bool CalibrationWindow::exchange(const std::function<void(device::Link&)>& request) {
    try {
        request(connection_.link());
        return true;
    } catch (const std::exception& e) {
        // The device went while the timer ran: stop asking it.
        setTimer(false);
        info(kMsgDeviceLost);
        info("    (" + std::string(e.what()) + ")");
        changed();
        return false;
    }
}

}  // namespace zr80::calibration
