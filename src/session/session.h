#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ports.h"
#include "base/transfer_window.h"
#include "calibration/cal_in_window.h"
#include "calibration/cal_out_window.h"
#include "calibration/calibration_window.h"
#include "device/connection.h"
#include "device/transfers.h"
#include "editing/context_menu.h"
#include "editing/editor.h"
#include "editing/history.h"
#include "hid/event_watch.h"
#include "hid/null_bus.h"
#include "model/configuration.h"
#include "session/commission_record.h"
#include "session/commissioning.h"
#include "session/file_commands.h"
#include "session/firmware_commands.h"
#include "session/write_guard.h"

namespace zr80 {

// What `zr80ctl device` tells of the device found.
struct DeviceInfo {
    bool answered = false;  // a valid answer came since it was opened
    std::string path;
    int kind = 0;
    bool bootLoader = false;
    std::string version;  // firmware, or boot loader in its boot loader: "00.30"
    std::string minPc;    // the oldest tool version it accepts
    std::string usbName;
    bool versionsOk = false;
    std::vector<std::string> hint;  // what to do: boot loader, versions
    bool emulated = false;          // the emulated device of --simulate
};

// Now as local time with its offset: "2026-12-15T21:30:00+01:00".
std::string localTimestamp();

// What the status bar shows: the file panel from the configuration's file,
// the device panel and the transfer buttons from the connection, and the
// hints their panels show when the pointer rests on them.
struct StatusView {
    std::string fileCaption;
    device::StatusPanels::Colour fileColour = device::StatusPanels::Colour::neutral;
    // Why the file is marked: it was written by another version of the tool.
    std::vector<std::string> fileHint;
    device::StatusPanels device;
    // What to do about a device left in its boot loader and about the
    // versions of tool and device; empty when there is nothing to do.
    std::vector<std::string> deviceHint;
};

// The connection check: what the platform says, then whether the device
// opens, is held by another program and answers.
struct ConnectionReport {
    bool answered = false;
    std::vector<ConnectionFinding> findings;
};

// The report as text, one finding a line ("ok       usb        …"), the
// remedy of a finding on a line "fix: …" below it, and a last line that says
// whether the device answered.
std::string formatConnectionReport(const ConnectionReport& report);

// What an update on the command line came to.
struct FirmwareUpdateRun {
    bool agreed = false;  // every check passed and the operator agreed
    device::TransferResult result = device::TransferResult::refused;
    bool bootLoaderLeft = false;  // the device is left in its boot loader
    // The device was sent to its boot loader (or found there); false: the
    // update ended before anything was sent that changes the device.
    bool switched = false;
};

// One run of the program: the configuration and the services that work on
// it, each owning its own state. The composition root (the window, the
// command-line tool or a test) owns the session and supplies the ports. The
// window and zr80ctl reach the device only through the operations below.
class Session {
  public:
    // Without a bus the session talks to no device.
    Session(InfoLog& log, Dialogs& dialogs, Clock& clock, HidBus* bus = nullptr);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads the start settings; true when they were read. Empty: none.
    using StartSettingsReader = std::function<bool(Session&)>;

    // The start-up of the main window: the default system and its tree,
    // then the start settings. Without them the system is the one "new
    // file" makes. True when start settings were read; false means the
    // caller gives the window its default placement.
    bool startUp(const StartSettingsReader& readStartSettings = {});
    // The same with start.ini in the working directory.
    bool startUpWithStartIni();

    // "new file": asks, then resets everything to a new system. False when
    // the operator cancelled. Unsaved changes are offered for saving first;
    // a save keeps the window's placement.
    bool newFile(const WindowPlacement& window = {});
    // "load file", after the same offer.
    void loadFile(const WindowPlacement& window = {});
    // Unsaved changes: asks whether to save them first. True when the
    // caller may go on (saved, or dropped); false when the operator stays
    // or the save did not happen.
    bool settleUnsavedChanges(const WindowPlacement& window);

    // --- the device --------------------------------------------------------
    // The device of the system that USB operations address (ix_usb).
    void chooseUsbDevice(int index) { cfg.ix_usb = index; }
    // Looks for a device anew; true when one is open.
    bool findDevice() { return connection_.USBenumerate(); }
    bool deviceOpen() const { return connection_.usbOpen(); }
    // The devices of this session are emulated (--simulate).
    bool devicesEmulated() const { return bus_.emulated(); }
    bool deviceInBootLoader() const;
    // The device answered from its boot loader while no update runs: one
    // that an update left there.
    bool deviceLeftInBootLoader() const;
    // Why the device could not be opened because another program holds it;
    // empty otherwise.
    const std::string& busyMessage() const { return connection_.busyMessage(); }
    // The bus's events (arrivals, removals) for the caller's event loop: a
    // watch that calls `wake` from its own thread when events wait (none when
    // the bus reports no events), and their handling, in the caller's thread,
    // after which the watch is told (HidEventWatch::taken).
    std::unique_ptr<HidEventWatch> watchDeviceEvents(std::function<void()> wake) {
        if (!bus_.reportsEvents()) return nullptr;
        return std::make_unique<HidEventWatch>(bus_, std::move(wake));
    }
    void processDeviceEvents() { connection_.processHidEvents(); }
    // Every report to and from the device, as it passes.
    void setReportTrace(THidDevice::Trace trace);
    DeviceInfo deviceInfo() const;
    // "Verbindung prüfen" / "zr80ctl doctor": the platform's findings, then a
    // search when no device is open, and what the device said. Sends nothing
    // while a transfer runs.
    ConnectionReport checkConnection();

    // "read": the configuration of the device into the tree, one step of the
    // history. What the device holds decides where it goes
    // (placeReadConfiguration, write_guard.h): the device chosen when it
    // holds that device; else the operator is asked, and a Yes takes a
    // device of this system into the device it holds, which becomes the
    // current USB device.
    device::TransferResult readFromDevice();
    // True when the last read was refused as damaged.
    bool damagedReadRefused() const { return transfers_.damagedReadRefused(); }
    // "write" with its guard: what device ix_usb holds is read, kept in the
    // backups folder and compared with what is written; the write follows
    // when the operator agrees (see write_guard.h). Without a device the
    // write says why it cannot run.
    device::TransferResult writeToDevice();
    // True when the last writeToDevice sent an erase: the device may have
    // changed. False: it is as it was, whatever the write's result.
    bool lastWriteErased() const { return lastWriteErased_; }
    // Which device of which system the device on the USB port holds, read
    // without taking it, and whether its area is damaged; nothing when it
    // could not be read (the log says why).
    std::optional<HeldDevice> pluggedDevice();
    // A device came (the search after the start, an arrival). When the
    // configuration came from a file and nothing else talks to the device
    // (no transfer, no calibration, not its boot loader), what it holds is
    // read: a device of this system becomes the current USB device, one of
    // another system is named in the log. True when the USB device changed.
    bool recognizePluggedDevice();
    // A firmware update ended with the application back, and the device has
    // not been recognized since: the next recognizePluggedDevice notes the
    // new firmware for the device of this system it holds.
    bool updatedDeviceAwaited() const { return firmwareToRecord_; }
    // Where copies of what a write or a firmware update replaces go; unset
    // (tests, fuzzing) nothing is kept; empty: the environment names none.
    void setBackupDirectory(const std::optional<std::string>& dir);

    // "start update firmware" in the window: its questions, the copy, then
    // the update, which goes on with the device's arrivals; the caller
    // drives the waits below.
    void startFirmwareUpdate();
    // The whole update, blocking (zr80ctl): the same questions, the copy,
    // the update and the wait for the device's application.
    FirmwareUpdateRun updateFirmware();
    // Until when a device is awaited (the boot loader after the switch, the
    // application after an update); nothing when none is.
    std::optional<std::chrono::steady_clock::time_point> deviceWaitDeadline() const {
        return transfers_.waitDeadline();
    }
    // True while an update waits for the device's boot loader; the window
    // then calls expireDeviceWait this often, which moves its bar.
    bool awaitingBootLoader() const { return transfers_.waitingForBootloader(); }
    static constexpr long long kBootLoaderWaitTickMs = device::kWaitTickMs;
    // The wait has run out at `now` (before its deadline only the bar moves).
    void expireDeviceWait(std::chrono::steady_clock::time_point now) { transfers_.expireWait(now); }

    bool transferRunning() const { return transfers_.running(); }
    // True while a running transfer writes into the device's flash.
    bool transferWriting() const {
        return transfers_.running() &&
               transfers_.machine().step() == device::FlashMachine::Step::write;
    }
    device::TransferResult lastTransferResult() const { return transfers_.lastResult(); }
    // Where a running transfer shows its progress; nullptr: nowhere.
    void setTransferWindow(TransferWindow* window) { transfers_.setWindow(window); }
    // Who keeps the desktop session from suspending while a configuration
    // write or a firmware update runs; nullptr: nobody. It must outlive the
    // session, or be unset before it goes.
    void setSuspendInhibitor(SuspendInhibitor* inhibitor) {
        transfers_.setSuspendInhibitor(inhibitor);
    }
    // Asked between requests: how many stops were asked for (signals); the
    // first lets a write run to its end, the second ends it.
    void setStopRequests(device::StopRequests stop) { transfers_.setStopRequests(std::move(stop)); }

    // Calibration of the channel being edited: its node, or nothing when
    // the guard refuses (the log says why).
    std::optional<int> calibrationTarget(calibration::ChannelKind kind);
    calibration::CalInWindow& inputCalibration() { return calIn_; }
    calibration::CalOutWindow& outputCalibration() { return calOut_; }
    // What the calibration models sound when a value is refused.
    void setCalibrationBeep(std::function<void()> beep) { beep_ = std::move(beep); }

    // The system's slot plan, the findings of its check and the drawing, as
    // the check pane, the report and zr80ctl show them.
    Commissioning commissioning() const { return commission(cfg, files.fileCompatible()); }

    // What is commissioned: the record beside the system file (none while
    // the system has no file of its own), and each device's state by it.
    const CommissionLedger& commissionLedger() const { return ledger_; }
    // The device's row; nothing while no record is kept (no file, or its
    // record is damaged) or the system has no such device.
    std::optional<CommissionRow> commissionRowOf(int device) const;
    std::vector<CommissionRow> commissionRows() const {
        return zr80::commissionRows(ledger_.record(), cfg);
    }

    // What the report says of itself: today, the file, and what is
    // commissioned (or why nothing is kept).
    ReportInfo reportInfo() const;

    // The status bar and the device's buttons, as they are now.
    StatusView statusView() const;
    // Fills the device's panel anew; its listeners hear of it.
    void refreshStatus() { connection_.showStatus(); }
    void addDeviceListener(device::ConnectionListener* l) { connection_.addListener(l); }
    void removeDeviceListener(device::ConnectionListener* l) { connection_.removeListener(l); }

    InfoLog& log;
    Dialogs& dialogs;
    Clock& clock;

    Configuration cfg;
    Editor editor{cfg, &log};
    TreeContextMenu contextMenu{cfg, editor, log};
    FileCommands files{cfg, log, dialogs, clock};
    // Undo and redo of edits and menu actions; knows whether anything is unsaved.
    History history{cfg};

    // The "Firmware-Update" tab.
    FirmwareCommands& firmware() { return firmware_; }

  private:
    // After a verified write: when, what firmware, what was written, in the
    // record beside the configuration file.
    void recordWrite();
    // Before the first erase of a write: that it began, in the record (and
    // that the device of this system it held, `held`, is open from now on).
    // False when a record is kept but this cannot be noted in it.
    bool recordWriteStart(const std::optional<DeviceIdentity>& held);
    // The file whose record is kept: empty while the system has none.
    std::string recordFile() const;
    // Says why the record was not kept, when it was not.
    void reportRecordTrouble(const std::string& why);
    // The names "new file" gives: "new system", "Master", "Slave1"; and
    // the cells a load derives (updateDerivedCells).
    void nameNewSystem();
    // The boot loader's line, then the versions' lines.
    std::vector<std::string> deviceHintLines() const;
    void beepOnce() {
        if (beep_) beep_();
    }

    NullHidBus noDevices_;
    HidBus& bus_;
    std::optional<std::string> backupDirectory_;
    std::function<void()> beep_;
    CommissionLedger ledger_;
    // A firmware update ended with the application back: the device that
    // comes is the one updated.
    bool firmwareToRecord_ = false;
    bool lastWriteErased_ = false;
    // The device of this system the running write's device held until it
    // was noted open (recordWriteStart); nothing when none was.
    std::optional<int> replacedByWrite_;
    device::Connection connection_{bus_, log};
    // Takes over the connection's answers.
    device::Transfers transfers_{connection_, cfg, log, dialogs, clock};
    FirmwareCommands firmware_{files, dialogs, clock, connection_, transfers_};
    calibration::CalInWindow calIn_{connection_, transfers_, [this] { beepOnce(); }};
    calibration::CalOutWindow calOut_{connection_, transfers_, [this] { beepOnce(); }};
};

inline constexpr const char* kMsgProgrammstart = "Programmstart";
inline constexpr const char* kMsgDeviceInBootLoader =
    "Gerät im Bootloader – bitte das Firmware-Update erneut ausführen";
inline constexpr const char* kMsgIniNotFound =
    "Initialisierungsfile \"start.ini\" nicht gefunden. Es wurden nur die Standartwerte geladen";
inline constexpr const char* kAskNewFile = "Wollen Sie alle Einstellungen zurücksetzen?";
inline constexpr const char* kAskNewFileTitle = "Bestätigung \"neue Datei\"";
inline constexpr const char* kMsgNewFileDone = "-new file- Alle Einstellungen wurden zurückgesetzt";

}  // namespace zr80
