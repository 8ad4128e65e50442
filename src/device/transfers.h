#pragma once

// The transfer sequences between the tool and a device's flash: reading and
// writing a device's configuration, reading and writing the calibration
// page, and the firmware update through the boot loader. Each runs as a
// FlashMachine on its own buffers; the link sends what the machine asks for
// and hands every answer back here, and the result reaches the
// configuration only at the end, after verification.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ports.h"
#include "base/suspend_inhibitor.h"
#include "base/transfer_window.h"
#include "device/connection.h"
#include "device/transfer_machine.h"
#include "model/configuration.h"

namespace zr80::device {

// What a firmware update needs of a loaded firmware file: the words by flash
// address (kFlashSize of them), the range the file wrote (both ends
// included) and its device code.
struct FirmwareToWrite {
    std::vector<std::uint16_t> words;
    std::uint32_t imageBottom = 0;
    std::uint32_t imageTop = 0;
    int hhxDeviceCode = 0;
    // The file's "-fir" value as it stands (nothing: not known, nothing is
    // compared), and its two numbers when it is "H.L". The application's
    // version after the update is compared with them.
    std::optional<std::string> version;
    std::optional<std::pair<int, int>> versionNumber;
};

enum class TransferResult {
    none,          // nothing has run yet
    success,       // read, or written and read back equal
    verifyFailed,  // written, but read back different
    stopped,       // the device stopped answering (or went) on the way
    cancelled,     // the operator said No
    refused,       // not started: wrong device, nothing to write, busy
    interrupted,   // the operator stopped it (Ctrl+C) on the way
    // The firmware was written and read back equal, but the application did
    // not report afterwards: the device may still sit in its boot loader.
    applicationMissing,
};

// How often the operator has asked to stop the running sequence (Ctrl+C on
// the command line); asked before every request.
using StopRequests = std::function<int()>;

inline constexpr int kCalValueCount = 1024;

// How long an update waits for the boot loader to report after the switch,
// and for the application after the firmware is written.
inline constexpr std::chrono::milliseconds kDeviceWait{10000};
// The transfer window's bar counts the wait for the boot loader in these.
inline constexpr long long kWaitTickMs = 100;

class Transfers {
  public:
    Transfers(Connection& connection, Configuration& cfg, InfoLog& log, Dialogs& dialogs,
              Clock& clock);
    ~Transfers();
    Transfers(const Transfers&) = delete;
    Transfers& operator=(const Transfers&) = delete;

    // The window that shows the sequences; nullptr: none.
    void setWindow(TransferWindow* window);
    // Who keeps the session from suspending while a configuration write or
    // a firmware update runs; nullptr: nobody.
    void setSuspendInhibitor(SuspendInhibitor* inhibitor);

    // "read": asks, then reads the configuration area into the configuration
    // of device ix_usb (or where placeRead puts it). A stop asked for at any
    // request, the last included, takes nothing. The result; an error of the
    // first request is thrown.
    TransferResult readConfiguration();
    // "write": asks, then erases, writes and verifies the configuration area
    // with the configuration of device ix_usb and restarts the application.
    // An image with values the device cannot hold (cellsTooWide) is refused
    // before the question. `beforeErase`, when set, runs after the question
    // and before anything is erased; false from it refuses the write (it says
    // why).
    TransferResult writeConfiguration(const std::function<bool()>& beforeErase = {});
    // Why the configuration of the connected device may not be read or
    // written now (logged); true when it may.
    bool configurationAccessAllowed(bool write);
    // Reads the configuration area of the device without taking it and
    // without a question: what the device holds before it is written, for a
    // backup and a comparison. On success the words are in deviceWords().
    TransferResult readDeviceConfiguration();
    const std::vector<std::int32_t>& deviceWords() const { return deviceWords_; }
    // Reads the calibration page (address 0x12400, length 1024) into calValues().
    TransferResult readFlash(std::uint32_t address, std::uint32_t length);
    // Erases, writes and verifies the calibration page from calValues().
    TransferResult writeCalibrationPage(std::uint32_t address);
    // "start update firmware": checks the file against the device and sends
    // the device into its boot loader; the update runs when the boot loader
    // answers its system read (the connection's arrival handling sends it).
    // A device already in its boot loader starts at once.
    void startFirmwareUpdate(const FirmwareToWrite& firmware);
    // The boot loader has not reported in time: the update is given up.
    // Does nothing unless an update waits for the boot loader.
    void bootloaderWaitExpired();
    // The application has not reported in time after a written firmware:
    // the update ends as applicationMissing. Does nothing unless it waits.
    void applicationWaitExpired();
    bool waitingForApplication() const { return phase_ == Phase::awaitingApplication; }
    // The waits for the boot loader and the application as one operation
    // that each face drives: the moment the running wait gives up (nothing
    // while none runs), and the step that gives it up once that moment has
    // come. The window arms a timer for the deadline, the command line
    // waits for the bus's events until then. Before the deadline the wait for
    // the boot loader moves the transfer window's bar (tenths of a second).
    std::optional<std::chrono::steady_clock::time_point> waitDeadline() const;
    void expireWait(std::chrono::steady_clock::time_point now);
    void setDeviceWait(std::chrono::milliseconds wait) { deviceWait_ = wait; }
    // Why a firmware image may not be written into a device (boot loader,
    // calibration page or configuration area in its range); empty when it may.
    static std::string firmwareRangeRefusal(std::uint32_t imageBottom, std::uint32_t imageTop);
    // The last update got as far as switching the device to its boot loader
    // (or found it there): false when it ended before anything was sent.
    bool firmwareSwitchSent() const { return switchSent_; }
    // Asked before every request; unset, nobody stops a sequence.
    void setStopRequests(StopRequests stop) { stopRequests_ = std::move(stop); }
    // The operator has asked to stop (a driver that waits asks this).
    bool stopRequested() const { return stopRequests_ && stopRequests_() > 0; }

    // Back to idle: no answer expected, window closed, buttons as the
    // connection allows.
    void USBready();

    // Every valid answer, by the link's transferState().
    void dispatch(const Message& answer);

    // An update is under way: waiting for the boot loader, flashing, or
    // switching back to the application.
    bool firmwareUpdatePending() const;
    bool waitingForBootloader() const { return phase_ == Phase::awaitingBootloader; }
    bool running() const { return phase_ != Phase::idle; }
    TransferResult lastResult() const { return result_; }
    // How many erase requests went out to a device so far: a sequence that
    // leaves it as it was tells that nothing was erased.
    std::uint64_t erasesSent() const { return erasesSent_; }
    // The last configuration read looked damaged and was not taken.
    bool damagedReadRefused() const { return damagedReadRefused_; }
    const FlashMachine& machine() const { return machine_; }

    // Decides where a configuration read goes, once it is read: given the
    // image as taking it into device ix_usb would make it, the device whose
    // block takes it (ix_usb, or the device it holds, which then becomes
    // ix_usb), or nothing to take nothing (the read ends cancelled; the
    // decider says why). Unset: into ix_usb.
    std::function<std::optional<int>(const std::vector<std::int32_t>& image)> placeRead;
    // Run when a firmware update has ended with the application back.
    std::function<void()> onFirmwareUpdated;

    // The calibration page's words (cell i: flash address 0x12400 + i), as
    // the last page read left them and the calibration windows edit them for
    // the next page write.
    const std::vector<int>& calValues() const { return calValues_; }
    int calValue(std::size_t i) const { return calValues_[i]; }
    void setCalValue(std::size_t i, int value) { calValues_[i] = value; }

  private:
    enum class Phase { idle, flashing, awaitingBootloader, switchingBack, awaitingApplication };
    enum class Sequence {
        none,
        configRead,
        configWrite,
        calibrationRead,
        calibrationWrite,
        firmware
    };

    // Starts the machine and sends its first request (an error of that
    // request's write leaves everything idle and is rethrown).
    TransferResult run(Sequence sequence, const FlashMachine::Plan& plan);
    void apply(const FlashStep& step);
    void send(const FlashRequest& request);
    void flashAnswer(const Message& answer);
    void startFirmwareErase();
    TransferResult startConfigurationRead(bool keep);
    void finishConfigurationRead();
    void finishCalibrationRead();
    void finishCalibrationWrite();
    void finishConfigurationWrite();
    void finishFirmware();
    void logVerifyDifference(const VerifyResult& v);
    static std::string verifyDifference(const VerifyResult& v);
    // A line of how a firmware update ended: the log and the firmware tab.
    void firmwareOutcome(const std::string& line, bool withTime);
    void exchangeEnded();
    void reportStop();
    // Ends the running sequence with `result`: idle, window closed.
    void end(TransferResult result);
    // Before each request: true when the operator's stop request ends the
    // sequence here (the exchange then ends without the request).
    bool stopRequestedNow();
    void firmwareApplicationAnswered();
    void logFirstRequestFailure(const std::string& error);
    void switchBack();
    void startProgress(int maximum);
    void stepProgress();
    // The figures of a sequence that shows its window: started from the
    // plan's step counts, shown as each request goes out.
    void startFigures(const FlashMachine::Plan& plan);
    void showFigures();
    bool deviceChosenExists();
    // False, with the reason in the log, when the cells a write of ix_usb
    // sends hold values the device cannot keep.
    bool deviceHoldsImage();
    // Asks the operator; a No logs "Abbruch" with the sequence's name.
    bool confirmed(const std::string& question, const char* sequence);
    bool refuseWhileRunning();
    std::string deviceName() const;
    const char* sequenceName() const;

    Connection& connection_;
    Link& link_;
    Configuration& cfg_;
    InfoLog& log_;
    Dialogs& dialogs_;
    Clock& clock_;
    NullTransferWindow noWindow_;
    TransferWindow* window_ = &noWindow_;
    NullSuspendInhibitor noInhibitor_;
    SuspendInhibitor* inhibitor_ = &noInhibitor_;
    // Held from the start of a configuration write or a firmware update to
    // its end, however it ends; dropped with the transfers at the latest.
    std::unique_ptr<SuspendLock> suspendLock_;

    FlashMachine machine_;
    Phase phase_ = Phase::idle;
    Sequence sequence_ = Sequence::none;
    TransferResult result_ = TransferResult::none;
    std::optional<FirmwareToWrite> firmware_;  // words dropped once in writeImage
    bool switchAppAnswered_ = false;
    bool switchSent_ = false;  // the running or last update sent its switch
    // The version the file of the running update names (see FirmwareToWrite).
    std::optional<std::string> expectedVersion_;
    std::optional<std::pair<int, int>> expectedVersionNumber_;
    bool damagedReadRefused_ = false;
    bool interrupted_ = false;    // the running sequence ends at the operator's request
    bool stopAnnounced_ = false;  // the write goes on after a first stop request: said
    StopRequests stopRequests_;
    std::chrono::milliseconds deviceWait_ = kDeviceWait;
    std::chrono::steady_clock::time_point waitStarted_{};
    bool keepRead_ = false;  // the running configuration read goes to deviceWords_
    std::uint64_t erasesSent_ = 0;
    std::vector<std::int32_t> deviceWords_;
    int progressMax_ = 0;
    int progressCount_ = 0;
    TransferProgress figures_;
    bool figuresShown_ = false;
    std::uint32_t address_ = 0;  // of the running calibration read or write
    std::vector<int> calValues_ = std::vector<int>(kCalValueCount, 0);
};

// The blocking driver of a firmware update for the command-line tool and the
// tests: starts it, takes the bus's removals and arrivals until the update
// has ended, then until the device is back in its application. Gives the
// update up when the boot loader has not reported within `wait`, and ends
// it as applicationMissing when the application has not reported within
// `wait` after the firmware was written. The update's result: success only
// with the application running again.
TransferResult runFirmwareUpdate(Transfers& transfers, Connection& connection,
                                 const FirmwareToWrite& firmware,
                                 std::chrono::milliseconds wait = kDeviceWait);

// --- texts ---------------------------------------------------------------------
inline constexpr const char* kConfirmCaption = "bitte bestätigen";
inline constexpr const char* kSeqReadConfiguration = "Geraet auslesen";
inline constexpr const char* kSeqWriteConfiguration = "Geraet beschreiben";
inline constexpr const char* kSeqReadCalibration = "Kalibrierdaten lesen";
inline constexpr const char* kSeqWriteCalibration = "Kalibrierdaten speichern";
inline constexpr const char* kSeqFirmware = "Firmware-Update";
// Why the session does not suspend meanwhile, as the desktop shows it.
inline constexpr const char* kInhibitConfigurationWrite = "Konfiguration wird geschrieben";
inline constexpr const char* kInhibitFirmwareUpdate = "Firmware-Update läuft";
inline constexpr const char* kMsgCalibrationRead = "Kalibrierdaten gelesen";
inline constexpr const char* kMsgCalibrationSaved = "Kalibrierdaten wurden gespeichert";
inline constexpr const char* kMsgVerifyFailed =
    "--> !FEHLER VERIFY! Bitte wiederholen Sie den Vorgang!";
inline constexpr const char* kMsgCalibrationVerifyFailed =
    "--> !FEHLER VERIFY KALIBRIERUNG! Bitte wiederholen Sie den Vorgang!";
inline constexpr const char* kMsgFirmwareDone = "Firmware erfolgreich übertragen";
inline constexpr const char* kMsgFirmwareVerifyFailed = "--> !FEHLER VERIFY!";
inline constexpr const char* kMsgFirmwareStaysInBootloader =
    "--> Das Gerät bleibt im Bootloader, die fehlerhafte Firmware wird nicht gestartet. Bitte "
    "das Firmware-Update mit \"start update firmware\" erneut starten!";
inline constexpr const char* kMsgHhxMismatch =
    "!!! hhx-file und Gerät passen nicht zusammen - Aktion nicht möglich !!!";
inline constexpr const char* kMsgNoBootloader =
    "!!! Das Gerät hat sich nicht im Bootloader gemeldet - Firmware-Update abgebrochen, es "
    "wurde nichts gelöscht. Bitte Gerät und USB-Verbindung prüfen und das Update erneut "
    "starten !!!";
inline constexpr const char* kMsgNoSwitchBack =
    "!!! Das Gerät hat das Umschalten in die Anwendung nicht bestätigt - bitte das Gerät aus- "
    "und wieder einstecken !!!";
inline constexpr const char* kMsgBusy =
    "!!! Es läuft bereits eine Übertragung - bitte deren Ende abwarten !!!";
inline constexpr const char* kMsgNoConfiguration =
    "!!! Die ausgelesenen Daten ergeben keine gültige Konfiguration - es wurde nichts "
    "übernommen !!!";
inline constexpr const char* kMsgNoApplication =
    "!!! Die Firmware wurde geschrieben und geprüft, aber die Anwendung des Geräts hat sich "
    "danach nicht gemeldet - das Gerät ist noch im Bootloader oder nicht erreichbar. Bitte das "
    "Gerät aus- und wieder einstecken; meldet es sich wieder im Bootloader, das Firmware-Update "
    "erneut starten !!!";
inline constexpr const char* kMsgFirmwareStoppedBeforeSwitch =
    "!!! Abbruch \"Firmware-Update\": auf Wunsch des Bedieners, bevor das Gerät in den "
    "Bootloader geschaltet wurde - am Gerät wurde nichts verändert !!!";
inline constexpr const char* kMsgFirmwareStoppedInBootloader =
    "!!! Abbruch \"Firmware-Update\": auf Wunsch des Bedieners, bevor etwas gelöscht wurde - am "
    "Gerät wurde nichts verändert; es ist weiter im Bootloader - bitte das Firmware-Update "
    "erneut ausführen !!!";
inline constexpr const char* kMsgApplicationWaitStopped =
    "!!! Abbruch \"Firmware-Update\": auf Wunsch des Bedieners beim Warten auf die Anwendung - "
    "die Firmware ist geschrieben und geprüft, dass die Anwendung läuft, ist nicht bestätigt. "
    "Bitte das Gerät aus- und wieder einstecken; meldet es sich im Bootloader, das "
    "Firmware-Update erneut starten !!!";
inline constexpr const char* kMsgNoFirmwareLoaded =
    "!!! Die geladene Firmware ist leer oder beschädigt - Aktion nicht möglich !!!";

inline constexpr const char* kLineActivateUpdate = " activate firmware update module...";
inline constexpr const char* kLineAwaitBootloader = "Warte auf Bootloader...";
inline constexpr const char* kLineClearFlash = "clear Flash...";
inline constexpr const char* kLineClearFlashFirmware = "clear Flash firmware...";
inline constexpr const char* kLineWriteFlash = "write Flash...";
inline constexpr const char* kLineVerifyFlash = "verify Flash...";
inline constexpr const char* kLineVerifyFlashFirmware = "verify Flash firmware...";

}  // namespace zr80::device
