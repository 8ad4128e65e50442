#include "session/write_guard.h"

#include "files/hth_file.h"
#include "model/damaged_texts.h"
#include "model/printable.h"
#include "model/timing/timing.h"
#include "session/device_backup.h"

namespace zr80 {

DeviceSnapshot snapshotDevice(const Configuration& cfg, device::Transfers& transfers, Clock& clock,
                              InfoLog& log, const std::optional<std::string>& backupDirectory) {
    DeviceSnapshot s;
    const std::string caption =
        cfg.nodeValues[static_cast<std::size_t>(deviceBase(cfg.ix_usb))].caption;
    s.read = transfers.readDeviceConfiguration();
    if (s.read != device::TransferResult::success) {
        s.error =
            "Die Konfiguration im Gerät konnte nicht gelesen werden; es wurde nichts "
            "geschrieben.";
        log.info("!!! " + s.error, true);
        return s;
    }
    s.image = imageWithDeviceWords(cfg.cfgImage, cfg.ix_usb, transfers.deviceWords());
    if (!backupDirectory) return s;
    const HthHeader header{clock.dateText(), clock.timeText(), cfg.hthFileName, {}, {}};
    const BackupResult b =
        writeBackupFile(*backupDirectory, backupBaseName(clock.today(), clock.timeText(), caption),
                        ".hth", buildHthText(s.image, header));
    if (!b.error.empty()) {
        s.error = "Die Konfiguration im Gerät konnte nicht gesichert werden (" + b.error +
                  "); es wurde nichts geschrieben.";
        log.info("!!! " + printableText(s.error), true);
        return s;
    }
    s.backupFile = b.file;
    log.info("Die Konfiguration im Gerät \"" + caption + "\" wurde gesichert: " + b.file, true);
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
                                            const std::optional<std::string>& backupDirectory) {
    // Compared is what the write sends: it sets the slot plan, the date and
    // the version first, so the comparison does too.
    updateSlotTreeData(cfg, clock.today());
    const DeviceSnapshot snapshot = snapshotDevice(cfg, transfers, clock, log, backupDirectory);
    if (!snapshot.ok()) return device::TransferResult::stopped;
    const std::string caption =
        cfg.nodeValues[static_cast<std::size_t>(deviceBase(cfg.ix_usb))].caption;
    const std::optional<ConfigDiff> diff = compareWithDevice(cfg, snapshot);
    const std::string question =
        diff ? "Diese Einstellungen ändern sich im Gerät \"" + caption + "\":"
             : "Das Gerät enthält keine Konfiguration, die sich vergleichen lässt; es erhält die "
               "Daten von \"" +
                   caption + "\" ganz neu.";
    if (!dialogs.confirmDeviceChanges(question, diff ? &*diff : nullptr)) {
        log.info("Schreiben abgebrochen: das Gerät \"" + caption + "\" bleibt, wie es war", true);
        return device::TransferResult::cancelled;
    }
    return transfers.writeConfiguration();
}

}  // namespace zr80
