#include "session/write_guard.h"

#include "check/system_check.h"
#include "check/write_findings.h"
#include "files/hth_file.h"
#include "model/damaged_texts.h"
#include "model/printable.h"
#include "model/timing/timing.h"
#include "session/device_backup.h"

namespace zr80 {

DeviceSnapshot readDeviceSnapshot(const Configuration& cfg, device::Transfers& transfers,
                                  InfoLog& log) {
    DeviceSnapshot s;
    std::string reason;
    try {
        s.read = transfers.readDeviceConfiguration();
    } catch (const std::exception& e) {
        // The first request did not go out: the device was not touched.
        s.read = device::TransferResult::stopped;
        reason = std::string(" (") + e.what() + ")";
    }
    if (s.read != device::TransferResult::success) {
        s.error = "Die Konfiguration im Gerät konnte nicht gelesen werden" + reason +
                  "; es wurde nichts geschrieben, das Gerät ist unverändert.";
        log.info("!!! " + printableText(s.error), true);
        return s;
    }
    s.image = imageWithDeviceWords(cfg.cfgImage, cfg.ix_usb, transfers.deviceWords());
    return s;
}

bool keepSnapshot(const Configuration& cfg, DeviceSnapshot& s, Clock& clock, InfoLog& log,
                  const std::optional<std::string>& backupDirectory, const std::string& fileName) {
    if (!backupDirectory || s.image.empty()) return true;
    const std::string caption =
        cfg.nodeValues[static_cast<std::size_t>(deviceBase(cfg.ix_usb))].caption;
    const HthHeader header{clock.dateText(), clock.timeText(), fileName, {}, {}};
    const BackupResult b =
        writeBackupFile(*backupDirectory, backupBaseName(clock.today(), clock.timeText(), caption),
                        ".hth", buildHthText(s.image, header));
    if (!b.error.empty()) {
        s.error = "Die Konfiguration im Gerät konnte nicht gesichert werden (" + b.error +
                  "); es wurde nichts geschrieben.";
        log.info("!!! " + printableText(s.error), true);
        return false;
    }
    s.backupFile = b.file;
    log.info("Die Konfiguration im Gerät \"" + caption + "\" wurde gesichert: " + b.file, true);
    return true;
}

DeviceSnapshot snapshotDevice(const Configuration& cfg, device::Transfers& transfers, Clock& clock,
                              InfoLog& log, const std::optional<std::string>& backupDirectory,
                              const std::string& fileName) {
    DeviceSnapshot s = readDeviceSnapshot(cfg, transfers, log);
    if (s.ok()) keepSnapshot(cfg, s, clock, log, backupDirectory, fileName);
    return s;
}

std::optional<ConfigDiff> compareWithDevice(const Configuration& cfg, const DeviceSnapshot& s) {
    if (s.image.size() != cfg.cfgImage.size() || !damagedNumberTexts(s.image).empty())
        return std::nullopt;
    Configuration device;
    device.newSystemDefaults();
    device.buildSystemTree();
    device.cfgImage = s.image;
    try {
        device.rebuildTree();
        device.refreshAllNodes();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (device.anzahlGeraete == 0) return std::nullopt;
    return diffConfigurations(device, cfg);
}

device::TransferResult writeAfterComparison(Configuration& cfg, device::Transfers& transfers,
                                            Clock& clock, InfoLog& log, Dialogs& dialogs,
                                            const std::optional<std::string>& backupDirectory,
                                            const std::string& fileName, bool fileCompatible) {
    // A device that must not be written is not even read for it.
    if (!transfers.configurationAccessAllowed(true)) return device::TransferResult::refused;
    // Compared is what the write sends: it sets the slot plan, the date and
    // the version first, so the check and the comparison do too.
    updateSlotTreeData(cfg, clock.today());
    const std::string caption =
        cfg.nodeValues[static_cast<std::size_t>(deviceBase(cfg.ix_usb))].caption;
    const WriteFindings findings =
        findingsForWrite(cfg, checkSystem(cfg, fileCompatible), cfg.ix_usb);
    if (!findings.toAgree.empty()) {
        const std::size_t n = findings.toAgree.size();
        if (!dialogs.confirmWriteDespiteFindings(caption, findings)) {
            log.info("Schreiben abgebrochen: die Prüfung meldet " + std::to_string(n) +
                         " Fehler für das Gerät \"" + caption + "\"; das Gerät bleibt, wie es war",
                     true);
            return device::TransferResult::cancelled;
        }
        log.info("Die Prüfung meldet " + std::to_string(n) + " Fehler für das Gerät \"" + caption +
                     "\"; der Bediener schreibt trotzdem",
                 true);
    }
    DeviceSnapshot snapshot = readDeviceSnapshot(cfg, transfers, log);
    if (!snapshot.ok()) return device::TransferResult::stopped;
    const std::optional<ConfigDiff> diff = compareWithDevice(cfg, snapshot);
    const std::string question =
        diff ? "Diese Einstellungen ändern sich im Gerät \"" + caption + "\":"
             : "Das Gerät enthält keine Konfiguration, die sich vergleichen lässt; es erhält die "
               "Daten von \"" +
                   caption + "\" ganz neu.";
    if (!dialogs.confirmDeviceChanges(question, diff ? &*diff : nullptr,
                                      findings.toShow.empty() ? nullptr : &findings)) {
        log.info("Schreiben abgebrochen: das Gerät \"" + caption + "\" bleibt, wie es war", true);
        return device::TransferResult::cancelled;
    }
    // The copy is kept once the write is agreed, before anything is erased.
    return transfers.writeConfiguration(
        [&] { return keepSnapshot(cfg, snapshot, clock, log, backupDirectory, fileName); });
}
}  // namespace zr80
