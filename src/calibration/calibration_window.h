#pragma once

// What the two calibration windows share: the device side they talk to, the
// channel they open for, the reading and writing of the calibration page,
// the timer that must never run into a page transfer, and the controls and
// guards that go with all of these.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibration_math.h"
#include "editing/control_set.h"
#include "editing/panels.h"

namespace zr80 {
class Configuration;
}  // namespace zr80

namespace zr80::device {
class Connection;
class Link;
class Transfers;
}  // namespace zr80::device

namespace zr80::calibration {

enum class ChannelKind { input, output };

// Why the calibration window for node `ixNow` (the one the editor shows)
// must not open; nothing when it may. The page and the readings come from
// the device on USB, and of that device only from the base module: a window
// for another device or module would write its values over someone else's.
std::optional<std::string> calibrationRefusal(const Configuration& cfg, bool usbOpen,
                                              ChannelKind kind, int ixNow);
// The reason an extension module's channel cannot be calibrated.
std::string msgNotBaseModule(ChannelKind kind, const Channel& c);

class CalibrationWindow {
  public:
    CalibrationWindow(ChannelKind kind, device::Connection& connection,
                      device::Transfers& transfers, std::function<void()> beep);
    virtual ~CalibrationWindow() = default;
    CalibrationWindow(const CalibrationWindow&) = delete;
    CalibrationWindow& operator=(const CalibrationWindow&) = delete;

    // The operator sets a control, as in the window (see ControlSet).
    std::optional<std::string> operate(const std::string& name, const std::string& value);
    std::vector<std::string> controlNames() const { return controls_.names(); }

    // Opens the window for the node `ixNow` the editor shows.
    void FormShow(int ixNow) {
        ixNow_ = ixNow;
        closeRequested = false;
        opening();
    }
    // The window closes: the timer stops before anything else happens.
    void FormClose();

    const Channel& channel() const { return channel_; }

    std::string caption;
    TextCtl LGeraet;
    MemoCtl Minfo;
    TextCtl Bcancel;
    // Diagnostics, shown in service mode.
    Ctl Pdiagnose;
    // The window's timer follows `timer.running`; onTimerSwitched lets it
    // follow at once, also in the middle of a handler.
    TimerCtl timer{false, 500};
    std::function<void(bool running)> onTimerSwitched;
    // Set by "Abbruch": the window closes.
    bool closeRequested = false;
    // Told after every change the program made to the controls.
    std::function<void()> onChanged;

  protected:
    // The opening steps: the channel, the page, the instructions, the timer.
    virtual void opening() = 0;
    // The first of them: an empty pane, the channel of the node, the device's
    // name and the caption.
    void openChannel();
    // The last of them for an extension module's channel: the device reads
    // and drives only the base module's, so there is no page, no exchange
    // and nothing to write, and the pane says why.
    void closeOffExtensionModule();
    void setTimer(bool running);
    void info(std::string line) { Minfo.lines.push_back(std::move(line)); }
    // A beep and, below a blank line, what is wrong.
    void warn(const std::string& line);
    // Reads the calibration page into calValues; false (and a line in the
    // pane) when it could not be read, so that nothing is written over it.
    bool readPage();
    // Writes calValues into the calibration page and verifies it; false
    // (and a line in the pane) when the device does not hold it.
    bool writePage();
    // Writes the page with the timer stopped. Done: the window opens afresh
    // and `doneLine` stays in view below the opening's lines. Not done: the
    // tool's values stay as meant, so that a second try writes them whole
    // (reading the damaged page back would lose them), and the timer runs on.
    void writePageAndReopen(const std::string& doneLine);
    // No exchange may start while a page moves or another exchange runs.
    bool deviceFree() const;
    // A tick of the timer may talk to the device: it runs and the device is free.
    bool mayExchange() const { return timer.running && deviceFree(); }
    // Sends the timer's request. False when the device went: the timer
    // stops asking it and the pane says so.
    bool exchange(const std::function<void(device::Link&)>& request);
    // The page was read and the channel is the base module's: its values may be written.
    bool mayWrite() const { return pageRead_ && channel_.module == 0; }
    void changed() {
        if (onChanged) onChanged();
    }

    const ChannelKind kind_;
    device::Connection& connection_;
    device::Transfers& transfers_;
    std::function<void()> beep_;
    ControlSet controls_;
    bool pageRead_ = false;
    int ixNow_ = 0;
    Channel channel_;
};

inline constexpr const char* kMsgCalibrationNeedsUsb =
    "FEHLER: Kalibrierung nur mit USB-Verbindung möglich!";
inline constexpr const char* kMsgPageNotRead =
    "!!! Die Kalibrierdaten konnten nicht gelesen werden - Kalibrieren nicht möglich. Bitte "
    "USB-Verbindung prüfen und das Fenster neu öffnen !!!";
inline constexpr const char* kMsgPageNotWritten =
    "!!! Die Kalibrierdaten wurden nicht gespeichert - bitte den Vorgang wiederholen !!!";
inline constexpr const char* kMsgDeviceLost =
    "!!! Keine Verbindung zum Gerät - es werden keine Werte mehr ausgetauscht. Bitte "
    "USB-Verbindung prüfen und das Fenster neu öffnen !!!";

}  // namespace zr80::calibration
