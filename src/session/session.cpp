#include "session/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/utf8_path.h"
#include "model/layout.h"
#include "model/str_to_int.h"
#include "model/timing/timing.h"
#include "session/commission_record.h"
#include "session/write_guard.h"

namespace zr80 {

Session::Session(InfoLog& l, Dialogs& d, Clock& c, HidBus* b)
    : log(l), dialogs(d), clock(c), bus_(b ? *b : noDevices_) {
    editor.setActionListener(&history);
    contextMenu.setActionListener(&history);
    files.onLoaded = [this] {
        history.reset(true);
        ledger_.open(recordFile());
    };
    files.onSaved = [this] {
        history.markSaved();
        reportRecordTrouble(ledger_.savedAs(recordFile()));
    };
    transfers_.onFirmwareUpdated = [this] { firmwareToRecord_ = true; };
    transfers_.placeRead = [this](const std::vector<std::int32_t>& image) {
        return placeReadConfiguration(cfg, image, dialogs, log);
    };
    // The tree shows the firmware version of the application last connected.
    connection_.setApplicationVersionHook([this](int version) {
        if (!cfg.inTree(kNodeFirmwareVersion)) return;
        cfg.nodeValues[kNodeFirmwareVersion].value = version;
        cfg.setData(kNodeFirmwareVersion);
    });
}

bool Session::settleUnsavedChanges(const WindowPlacement& window) {
    if (!history.modified()) return true;
    // After a start with start settings the configuration has no file of its
    // own (they keep only the folder of the last one).
    switch (dialogs.askSaveChanges(files.fromStartIni() ? std::string() : files.fileName())) {
        case SaveAnswer::yes:
            files.saveHthFile(window);
            // A cancelled or failed save leaves the changes unsaved: stay.
            return !history.modified();
        case SaveAnswer::no:
            return true;
        case SaveAnswer::cancel:
            break;
    }
    return false;
}

void Session::loadFile(const WindowPlacement& window) {
    if (settleUnsavedChanges(window)) files.loadHthFile();
}

bool Session::startUpWithStartIni() {
    return startUp([](Session& s) { return s.files.readStartIni(); });
}

// editorReady stays false while the tree is built and filled. The history restarts and the record
// opens last, because both depend on the system and file name that the start settings may have
// replaced.
bool Session::startUp(const StartSettingsReader& readStartSettings) {
    editor.editorReady = false;
    cfg.newSystemDefaults();
    files.newSystem();
    cfg.buildSystemTree();
    // The reader is tested first, since calling an empty std::function throws; an empty one counts
    // as no settings found.
    const bool read = readStartSettings && readStartSettings(*this);
    if (read) {
        log.info(kMsgProgrammstart, true);
        files.takeStartPaths();
    } else {
        // Without start settings the program starts as "new file" leaves it.
        nameNewSystem();
        log.info(kMsgIniNotFound, true);
        files.setIniFileName(kStartIniName);
    }
    editor.editorReady = true;
    history.reset(true);
    ledger_.open(recordFile());
    return read;
}

void Session::nameNewSystem() {
    const std::pair<int, const char*> names[] = {
        {kNodeSystem, "new system"}, {deviceBase(0), "Master"}, {deviceBase(1), "Slave1"}};
    for (const auto& [index, name] : names) {
        cfg.nodeValues[index].text = name;
        cfg.setData(index);
    }
    // What a load derives, a new system holds from the start: loaded back
    // from its file it changes in nothing but the stamps.
    updateDerivedCells(cfg);
    cfg.refreshAllNodes();
}

bool Session::newFile(const WindowPlacement& window) {
    if (!settleUnsavedChanges(window)) return false;
    // This question comes after the offer to save, so cancelling here keeps the system open but
    // does not undo a save just made.
    if (!dialogs.confirmYesCancel(kAskNewFile, kAskNewFileTitle)) return false;
    editor.editorReady = false;
    cfg.clearTree();
    cfg.newSystemDefaults();
    files.newSystem();
    cfg.buildSystemTree();
    nameNewSystem();
    editor.editorReady = true;
    // The fresh system counts as unmodified, so leaving it at once raises no question about
    // saving. It has no file of its own, hence the empty record name.
    history.reset(true);
    ledger_.open({});
    log.info(kMsgNewFileDone, true);
    return true;
}

device::TransferResult Session::readFromDevice() {
    // What the read takes can be taken back: one step, named after the
    // device it went into.
    history.actionBegins();
    device::TransferResult r = device::TransferResult::none;
    try {
        r = transfers_.readConfiguration();
    } catch (...) {
        history.actionEnded({});
        throw;
    }
    history.actionEnded("Gerät auslesen: \"" +
                        cfg.nodeValues[static_cast<std::size_t>(deviceBase(cfg.ix_usb))].caption +
                        "\"");
    return r;
}

device::TransferResult Session::writeToDevice() {
    lastWriteErased_ = false;
    replacedByWrite_.reset();
    // Without a device the write says why it cannot run, as it always did;
    // with one, what the device holds is kept and compared first.
    if (!connection_.usbOpen()) return transfers_.writeConfiguration();
    std::optional<DeviceIdentity> held;
    bool noted = false;
    const std::uint64_t erasesBefore = transfers_.erasesSent();
    // Noted as begun, but no erase went out: the record is as it was.
    const auto settleRecord = [&] {
        lastWriteErased_ = transfers_.erasesSent() != erasesBefore;
        if (!noted || lastWriteErased_) return;
        replacedByWrite_.reset();
        reportRecordTrouble(ledger_.noteWriteNotStarted());
        cfg.repaint();
    };
    device::TransferResult r = device::TransferResult::none;
    try {
        r = writeAfterComparison(cfg, transfers_, clock, log, dialogs, backupDirectory_,
                                 files.fileName(), files.fileCompatible(), &held, [&] {
                                     if (!recordWriteStart(held)) return false;
                                     noted = true;
                                     return true;
                                 });
    } catch (...) {
        settleRecord();
        throw;
    }
    settleRecord();
    if (r == device::TransferResult::success) recordWrite();
    // The device held another device of this system: that one is not
    // written any more (unless another device holds it too, which the
    // next write of it records again), also when this write broke off.
    if (replacedByWrite_) {
        log.info("Inbetriebnahme: \"" + deviceNumberCaption(*replacedByWrite_) +
                     "\" gilt wieder als offen; das Gerät, das es enthielt, ist jetzt \"" +
                     deviceNumberCaption(cfg.ix_usb) + "\"",
                 false);
        replacedByWrite_.reset();
    }
    return r;
}

bool Session::recordWriteStart(const std::optional<DeviceIdentity>& held) {
    // A save that failed may still have renamed the file.
    if (ledger_.file() != recordFile()) ledger_.open(recordFile());
    // Without a file, or with a record that cannot be read, nothing is kept
    // (the write's end says so) and nothing is shown that could be untrue.
    if (!ledger_.keeping()) return true;
    std::optional<int> replaced;
    if (held && held->device != cfg.ix_usb && held->device >= 0 &&
        held->device < cfg.anzahlGeraete && sameSystem(*held, identityOf(cfg, cfg.ix_usb)) &&
        ledger_.record().find(held->device))
        replaced = held->device;
    const std::string why = ledger_.noteWriteStarted(cfg.ix_usb, localTimestamp(), replaced);
    if (!why.empty()) {
        reportRecordTrouble(why);
        // A record found damaged now is not shown; one that cannot take the
        // note would go on saying what the device held before.
        if (!ledger_.keeping()) return true;
        log.info(
            "!!! Der Beginn des Schreibens lässt sich nicht in der Inbetriebnahme-Datei "
            "festhalten; es wurde nichts geschrieben, das Gerät ist unverändert.",
            true);
        return false;
    }
    replacedByWrite_ = replaced;
    cfg.repaint();  // the tree and the overview show the write as begun
    return true;
}

// An empty string stands for no record. The default name is no file of the operator's, and after
// start.ini the file's name is not known, so neither may lend its name to a record.
std::string Session::recordFile() const {
    const std::string& file = files.fileName();
    return file == kDefaultFileName || files.fromStartIni() ? std::string() : file;
}

void Session::reportRecordTrouble(const std::string& why) {
    if (!why.empty())
        log.info("!!! Die Inbetriebnahme-Datei wurde nicht fortgeschrieben: " + why, false);
}

void Session::recordWrite() {
    // A save that failed may still have renamed the file.
    if (ledger_.file() != recordFile()) ledger_.open(recordFile());
    if (ledger_.file().empty()) {
        log.info(
            "Die Anlage ist noch nicht als Datei gespeichert: das Schreiben wird nicht "
            "in der Inbetriebnahme festgehalten",
            false);
        return;
    }
    reportRecordTrouble(ledger_.noteWrite(
        {cfg.ix_usb,
         localTimestamp(),
         device::versionText(connection_.firmErkanntH(), connection_.firmErkanntL()),
         deviceFingerprint(cfg, cfg.ix_usb),
         {}}));
    cfg.repaint();  // the tree and the overview show the new state
}

ReportInfo Session::reportInfo() const {
    ReportInfo info{germanDateText(clock.today()),
                    files.fromStartIni() ? std::string() : files.fileName(),
                    {},
                    {}};
    // Device 0 stands in for the whole system: it has a row only while the ledger belongs to the
    // current file. commissionRows() makes no such check itself, so this one has to come first.
    if (!commissionRowOf(0)) {
        info.commissionNote =
            !ledger_.damage().empty()
                ? "Die Inbetriebnahme-Datei kann nicht gelesen werden: " + ledger_.damage()
                : "Keine Aufzeichnung: die Anlage ist noch nicht als Datei gespeichert.";
        return info;
    }
    for (const CommissionRow& row : commissionRows())
        info.commission.push_back(
            {row.name, trim(cfg.nodeValues[static_cast<std::size_t>(deviceBase(row.device))].text),
             commissionStateText(row.state), commissionTimeText(row.writtenAt), row.firmware});
    return info;
}

// The file comparison catches a ledger still open under a former name, whose rows would describe
// another file. Device numbers run from 0 to anzahlGeraete - 1.
std::optional<CommissionRow> Session::commissionRowOf(int device) const {
    if (!ledger_.keeping() || ledger_.file() != recordFile() || device < 0 ||
        device >= cfg.anzahlGeraete)
        return std::nullopt;
    return commissionRow(ledger_.record(), cfg, device);
}

std::optional<HeldDevice> Session::pluggedDevice() {
    if (!connection_.usbOpen() || !transfers_.configurationAccessAllowed(false))
        return std::nullopt;
    const DeviceSnapshot snapshot = readDeviceSnapshot(cfg, transfers_, log);
    if (!snapshot.ok()) return std::nullopt;
    const std::unique_ptr<Configuration> held = deviceConfiguration(cfg, snapshot);
    return heldDevice(cfg, snapshot, held.get());
}

std::string localTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // Windows' strftime gives the zone's name for %z; the offset is the
    // local time read as UTC, less the time.
    localtime_s(&local, &now);
    // A copy, because _mkgmtime normalises the structure it is given and `local` is still to be
    // printed. With 21:30 local and 20:30 UTC the difference is 3600 seconds.
    std::tm asUtc = local;
    const long long offset = static_cast<long long>(_mkgmtime(&asUtc) - now);
#else
    localtime_r(&now, &local);
    const long long offset = local.tm_gmtoff;
#endif
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    // The sign is printed apart, since quotient and remainder would both carry it: -12600 seconds
    // gives 210 minutes, printed as -03:30.
    const long long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(buf + std::strlen(buf), sizeof buf - std::strlen(buf), "%c%02lld:%02lld",
                  offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return buf;
}

bool Session::recognizePluggedDevice() {
    const bool updated = std::exchange(firmwareToRecord_, false);
    // A device that comes in its boot loader is left from an update that did
    // not end: said once as it comes.
    if (deviceLeftInBootLoader()) {
        log.info(kMsgDeviceInBootLoader, true);
        return false;
    }
    // A device that holds no configuration (another kind) is left alone
    // quietly: nobody asked for it.
    if (!connection_.usbOpen() || deviceInBootLoader() || transfers_.running() ||
        calIn_.timer.running || calOut_.timer.running || files.fileName() == kDefaultFileName ||
        !connection_.configurationRefusal(false).empty())
        return false;
    const std::optional<HeldDevice> plugged = pluggedDevice();
    if (!plugged) return false;
    const std::optional<DeviceIdentity>& holds = plugged->identity;
    const bool ofThisSystem = holds && sameSystem(*holds, identityOf(cfg, cfg.ix_usb)) &&
                              holds->device < cfg.anzahlGeraete;
    // A write that broke off: erased flash where data belong, or a write of
    // the device it holds that the record knows did not end verified.
    const std::optional<CommissionRow> row =
        ofThisSystem ? commissionRowOf(holds->device) : std::nullopt;
    const bool incomplete = (!plugged->damage.empty() && !plugged->blank) ||
                            (row && row->state == CommissionState::unvollstaendig);
    if (incomplete && plugged->noOtherSystem && !ofThisSystem) {
        log.info(
            "Am USB-Port: ein unvollständig beschriebenes Gerät, dessen Rolle sich nicht mehr "
            "erkennen lässt – bitte erneut schreiben",
            true);
        return false;
    }
    if (!holds) return false;
    if (!sameSystem(*holds, identityOf(cfg, cfg.ix_usb))) {
        log.info("Am USB-Port: ein Gerät mit " + holds->described() + ", nicht aus dieser Anlage",
                 true);
        return false;
    }
    if (holds->device >= cfg.anzahlGeraete) {
        log.info(
            "Am USB-Port: " + holds->described() + ", ein Gerät, das die Anlage nicht mehr hat",
            true);
        return false;
    }
    if (updated && recordFile() == ledger_.file() && !ledger_.file().empty()) {
        const std::string version =
            device::versionText(connection_.firmErkanntH(), connection_.firmErkanntL());
        const std::string why = ledger_.noteFirmware(holds->device, version);
        reportRecordTrouble(why);
        if (why.empty())
            log.info(
                "Inbetriebnahme: Firmware " + version + " für \"" +
                    cfg.nodeValues[static_cast<std::size_t>(deviceBase(holds->device))].caption +
                    "\" festgehalten",
                false);
    }
    const bool changed = cfg.ix_usb != holds->device;
    cfg.ix_usb = holds->device;
    cfg.repaint();  // the tree marks the current device
    log.info("Am USB-Port: \"" +
                 cfg.nodeValues[static_cast<std::size_t>(deviceBase(holds->device))].caption +
                 (incomplete ? "\" dieser Anlage, aber unvollständig beschrieben – bitte erneut "
                               "schreiben; es ist das aktuelle Gerät"
                             : "\" dieser Anlage; es ist das aktuelle Gerät"),
             true);
    return changed;
}

// The write guard and the firmware commands each use their own copy of the setting; setting both
// here keeps them on the same folder.
void Session::setBackupDirectory(const std::optional<std::string>& dir) {
    backupDirectory_ = dir;
    firmware_.setBackupDirectory(dir);
}

bool Session::deviceInBootLoader() const {
    return connection_.usbBootFlag() == protocol::kRunModeBootloader;
}

bool Session::deviceLeftInBootLoader() const {
    return connection_.usbOpen() && connection_.deviceAnswered() && deviceInBootLoader() &&
           !transfers_.running();
}

std::vector<std::string> Session::deviceHintLines() const {
    std::vector<std::string> lines;
    if (deviceLeftInBootLoader()) lines.emplace_back(kMsgDeviceInBootLoader);
    if (connection_.versionsOk()) return lines;
    for (std::string& l : connection_.versionHint())
        lines.push_back(std::move(l));
    return lines;
}

void Session::setReportTrace(THidDevice::Trace trace) {
    connection_.hid().setTrace(std::move(trace));
}

DeviceInfo Session::deviceInfo() const {
    const device::Connection& c = connection_;
    DeviceInfo info;
    info.answered = c.deviceAnswered();
    info.path = c.usbDevicePath();
    info.kind = c.deviceKind();
    info.bootLoader = deviceInBootLoader();
    info.version = device::versionText(c.lastHeader()[protocol::kAnsVersionHigh],
                                       c.lastHeader()[protocol::kAnsVersionLow]);
    info.minPc = device::versionText(c.minPCH(), c.minPCL());
    info.usbName = c.USBname();
    info.versionsOk = c.versionsOk();
    info.hint = deviceHintLines();
    info.emulated = devicesEmulated();
    return info;
}

std::string formatConnectionReport(const ConnectionReport& report) {
    // At least one blank follows even a text that fills its column: with width 11, two characters
    // become 11, but eleven become 12.
    const auto pad = [](std::string s, std::size_t width) {
        s.resize(std::max(s.size() + 1, width), ' ');
        return s;
    };
    std::string out;
    for (const ConnectionFinding& f : report.findings) {
        out += pad(statusName(f.status), 9) + pad(f.check, 11) + f.text + "\n";
        // Twenty blanks are the two columns, 9 and 11, so the remedy starts below the finding's
        // text.
        if (f.fix) out += std::string(20, ' ') + "fix: " + *f.fix + "\n";
    }
    out += report.answered ? "Das ZR80 ist verbunden und antwortet.\n"
                           : "Das ZR80 ist nicht verbunden.\n";
    return out;
}

ConnectionReport Session::checkConnection() {
    using Status = ConnectionFinding::Status;
    namespace check = connection_check;
    ConnectionReport report;
    report.findings = bus_.platformFindings();
    // The pointer leads into report.findings, and a push_back in `add` may move the elements, so
    // it must be used before the list grows.
    const auto platform = [&report](const char* name) -> const ConnectionFinding* {
        for (const ConnectionFinding& f : report.findings)
            if (f.check == name) return &f;
        return nullptr;
    };
    const auto add = [&report](const char* name, Status status, std::string text,
                               std::optional<std::string> fix = std::nullopt) {
        report.findings.push_back({name, status, std::move(text), std::move(fix)});
    };

    if (transferRunning()) {
        add(check::kAnswer, Status::unknown,
            "Eine Übertragung läuft gerade; das Gerät wurde nicht gefragt.",
            "Nach dem Ende der Übertragung erneut prüfen.");
        report.answered = connection_.deviceAnswered();
        return report;
    }
    // A device already open is not searched for again; its earlier answers are reported. The
    // result of findDevice is not needed, as deviceOpen() is asked again below.
    if (!deviceOpen()) {
        try {
            findDevice();
        } catch (const std::exception& e) {
            // The device went (or failed) under the first request: that is
            // the finding, not the end of the report.
            add(check::kAnswer, Status::problem,
                std::string("Die Anfrage an das Gerät scheiterte: ") + e.what() + ".",
                "Das ZR80 aus- und wieder einstecken und erneut prüfen.");
            return report;
        }
    }

    if (deviceOpen()) {
        const DeviceInfo d = deviceInfo();
        add(check::kOpen, Status::ok, "Das ZR80 " + d.path + " ließ sich öffnen.");
        add(check::kBusy, Status::ok, "Kein anderes Programm hält das Gerät.");
        if (!d.answered) {
            add(check::kAnswer, Status::problem, "Das Gerät antwortet nicht.",
                "Das ZR80 aus- und wieder einstecken und erneut prüfen.");
            return report;
        }
        // Set even when the versions do not fit: the device has answered all the same, and the
        // mismatch appears as a problem finding.
        report.answered = true;
        std::string text = "Das Gerät antwortet: " + d.usbName + ", Geräteart " +
                           std::to_string(d.kind) +
                           (d.bootLoader ? ", im Bootloader (Version " + d.version + ")"
                                         : ", Anwendung mit Firmware " + d.version) +
                           ", verlangt mindestens PC-Version " + d.minPc + ".";
        if (d.versionsOk) {
            add(check::kAnswer, Status::ok, std::move(text));
        } else {
            std::string hint;
            for (const std::string& line : d.hint)
                hint += (hint.empty() ? "" : " ") + line;
            add(check::kAnswer, Status::problem, std::move(text), hint);
        }
        return report;
    }

    if (!busyMessage().empty()) {
        add(check::kBusy, Status::problem, busyMessage() + ".",
            "Das andere Programm (ein zweites zr80-config oder ein laufendes zr80ctl) beenden "
            "und erneut prüfen.");
    } else if (const std::string& error = connection_.openError(); !error.empty()) {
        const ConnectionFinding* access = platform(check::kAccess);
        // The remedy of the platform's access finding is preferred to the general one. It is
        // copied into the argument before `add` extends the list, so `access` is still valid here.
        add(check::kOpen, Status::problem, "Das ZR80 ließ sich nicht öffnen: " + error + ".",
            access && access->fix ? access->fix
                                  : std::optional<std::string>(
                                        "Die Befunde zu Zugriff und udev-Regel oben beachten."));
    } else {
        const ConnectionFinding* usb = platform(check::kUsb);
        // A USB problem the platform has already reported explains the missing device, so no
        // second finding is added for it.
        if (usb == nullptr || usb->status != Status::problem)
            add(check::kOpen, Status::problem, "Kein ZR80 unter den HID-Geräten gefunden.",
                "Das ZR80 aus- und wieder einstecken und erneut prüfen.");
    }
    add(check::kAnswer, Status::problem, "Kein Gerät, das antworten könnte.");
    return report;
}

void Session::startFirmwareUpdate() {
    firmware_.startUpdate();
}

FirmwareUpdateRun Session::updateFirmware() {
    FirmwareUpdateRun run;
    // Every check and question before anything changes; only then the copy
    // of the file and the note go to the backups folder.
    if (!firmware_.confirmUpdate()) return run;
    run.agreed = true;
    firmware_.keepBackup();
    run.result = device::runFirmwareUpdate(transfers_, connection_, firmware_.toWrite());
    run.switched = transfers_.firmwareSwitchSent();
    run.bootLoaderLeft = deviceInBootLoader();
    return run;
}

std::optional<int> Session::calibrationTarget(calibration::ChannelKind kind) {
    // Read once, so the node that was checked is the node returned.
    const int node = editor.ix_now;
    if (const auto refused =
            calibration::calibrationRefusal(cfg, connection_.usbOpen(), kind, node)) {
        log.info(*refused, false);
        return std::nullopt;
    }
    return node;
}

StatusView Session::statusView() const {
    StatusView v;
    // After a restart the start settings know the folder of the last file,
    // not its name.
    v.fileCaption = files.fromStartIni() ? std::string("Datei: (aus start.ini)")
                                         : "Datei: " + displayPath(files.fileName());
    if (!files.fileCompatible()) {
        v.fileHint = {"Das geladene Konfigurationsfile passt nicht zu dieser Softwareversion!",
                      "Es wird dringend empfohlen eine neue Konfiguration zu erstellen!"};
        // Marked while a device is connected, which the file would be written to.
        if (connection_.usbOpen()) v.fileColour = device::StatusPanels::Colour::warning;
    }
    v.device = connection_.panels();
    v.deviceHint = deviceHintLines();
    return v;
}

}  // namespace zr80
