#include "session/firmware_commands.h"

#include "base/atomic_file.h"
#include "base/utf8_path.h"
#include "model/printable.h"
#include "model/str_to_int.h"

namespace zr80 {

FirmwareCommands::FirmwareCommands(FileCommands& files, Dialogs& dialogs, Clock& clock,
                                   device::Connection& connection, device::Transfers& transfers)
    : files_(files),
      dialogs_(dialogs),
      clock_(clock),
      connection_(connection),
      transfers_(transfers) {}

void FirmwareCommands::show(const std::string& line) {
    // Without a pane the line is dropped, so the commands also run with no output attached.
    if (pane_) pane_(line);
}

bool FirmwareCommands::loadHhxFile() {
    const auto name = dialogs_.openFirmwareFile(files_.hhxFileName());
    // Cancelling returns before anything is touched: a file loaded earlier stays loaded and can
    // still be written.
    if (!name) {
        show(firmware::kMsgHhxCancelled);
        return false;
    }
    return loadHhxFile(*name);
}

bool FirmwareCommands::loadHhxFile(const std::string& fileName) {
    files_.setHhxFileName(fileName);
    std::string content;
    std::string error;
    std::string reason;  // in German, for the pane
    // A failed load leaves no image that could be written to a device.
    const bool read = readWholeFile(fileName, content, error);
    if (read) {
        firmware::HhxLoad load = firmware::loadHhx(content, image_);
        loaded_ = load.ok();
        if (loaded_)
            image_ = std::move(load.image);
        else {
            error = std::move(load.detail);
            reason = std::move(load.reason);
        }
    } else {
        loaded_ = false;
        reason = firmware::unreadableReason(error);
    }
    connection_.setFirmwareFileLoaded(loaded_, image_.hhxDeviceCode);
    // A read error names the file already, a fault in it does not.
    loadError_ = loaded_ ? std::string() : read ? fileName + ": " + error : error;
    if (!loaded_) {
        show(firmware::loadFailedLine(displayPath(fileName)));
        show("   (" + reason + ")");
        connection_.showStatus();
        return false;
    }
    content_ = std::move(content);
    loadedName_ = fileName;
    for (const std::string& l :
         firmware::loadedLines(image_, displayPath(fileName), clock_.timeText()))
        show(l);
    showKindMismatch();
    connection_.showStatus();
    return true;
}

void FirmwareCommands::showKindMismatch() {
    // Stays silent while no device has answered, because there is no kind to compare with yet.
    // confirmUpdate() compares the kinds again before an update.
    if (!connection_.deviceAnswered() || connection_.deviceKind() == image_.hhxDeviceCode) return;
    show("   !!! Die Datei ist für Geräteart " + std::to_string(image_.hhxDeviceCode) +
         ", das angeschlossene Gerät (" + printableText(connection_.USBname()) +
         ") ist Geräteart " + std::to_string(connection_.deviceKind()) +
         " - \"start update firmware\" bleibt gesperrt !!!");
    show(" ");
}

device::FirmwareToWrite FirmwareCommands::toWrite() const {
    device::FirmwareToWrite f;
    f.words = image_.words;
    f.imageBottom = static_cast<std::uint32_t>(image_.imageBottom);
    f.imageTop = static_cast<std::uint32_t>(image_.imageTop);
    f.hhxDeviceCode = image_.hhxDeviceCode;
    f.version = image_.header.fir;
    f.versionNumber = firmware::hhxVersionNumber(image_.header.fir);
    return f;
}

bool FirmwareCommands::readyToWrite() {
    if (!loaded_) return false;
    if (image_.hasData()) return true;
    // A file without data lines loads, but there is nothing to write.
    show("!!! Die Firmware-Datei enthält keine Daten - Aktion nicht möglich !!!");
    show(" ");
    return false;
}

bool FirmwareCommands::confirmUpdate() {
    downgradeRefused_ = false;
    downgradeReason_.clear();
    if (!readyToWrite()) return false;
    const auto refuse = [this](const std::string& line) {
        show(line);
        show(" ");
        return false;
    };
    // A stop asked for while the device was looked for: nothing is asked
    // and nothing is sent.
    if (transfers_.stopRequested())
        return refuse(
            "Abbruch \"Firmware-Update\": auf Wunsch des Bedieners - am Gerät wurde nichts "
            "verändert");
    // Without an answer the device's kind and mode are not known.
    if (!connection_.deviceAnswered())
        return refuse(
            "!!! Das Gerät hat nicht geantwortet - Firmware-Update nicht möglich, es wurde nichts "
            "gelöscht. Bitte USB-Verbindung prüfen und das Gerät neu einstecken !!!");
    if (connection_.deviceKind() != image_.hhxDeviceCode) return refuse(device::kMsgHhxMismatch);
    if (const std::string why =
            device::Transfers::firmwareRangeRefusal(static_cast<std::uint32_t>(image_.imageBottom),
                                                    static_cast<std::uint32_t>(image_.imageTop));
        !why.empty())
        return refuse(why);

    const bool bootLoader = connection_.usbBootFlag() == protocol::kRunModeBootloader;
    const std::string deviceVersion =
        device::versionText(connection_.firmErkanntH(), connection_.firmErkanntL());
    const firmware::HhxHeader& h = image_.header;
    // A version that is no number counts as older: it must not slip past
    // the question for an older firmware.
    const auto fileVersion = firmware::hhxVersionNumber(h.fir);
    const std::pair<int, int> running{connection_.firmErkanntH(), connection_.firmErkanntL()};
    const bool downgrade = !bootLoader && (!fileVersion || *fileVersion < running);
    const std::string minimum = device::versionText(protocol::kFirmMinHigh, protocol::kFirmMinLow);
    const std::string belowMinimum =
        fileVersion &&
                *fileVersion < std::pair<int, int>{protocol::kFirmMinHigh, protocol::kFirmMinLow}
            ? "Die Firmware der Datei (" +
                  device::versionText(fileVersion->first, fileVersion->second) +
                  ") ist älter als die Mindestversion " + minimum +
                  ", die diese Konfigurationssoftware verlangt: das Gerät gilt danach als "
                  "veraltet.\n"
            : std::string();

    std::string question = "Firmware-Update des angeschlossenen Geräts\n\nGerät: " +
                           printableText(connection_.USBname()) + " (Geräteart " +
                           std::to_string(connection_.deviceKind()) + ")\n";
    question += bootLoader ? "Das Gerät ist im Bootloader und meldet keine Firmware-Version; "
                             "ob die Datei älter ist, lässt sich nicht prüfen.\n"
                           : "Firmware im Gerät: " + deviceVersion + "\n";
    question += "\nDatei: " + printableText(displayPath(loadedName_)) +
                "\nGerätetyp:" + printableText(h.typ) +
                ", Firmware-Version:" + printableText(h.fir) + ", Datum:" + printableText(h.rel) +
                "\n";
    // Said once: in the question for an older firmware when that comes.
    if (!downgrade && !belowMinimum.empty()) question += "\n" + belowMinimum;
    question += "\nDie Firmware im Gerät wird gelöscht und neu geschrieben. Fortfahren?";
    if (!dialogs_.confirmCaution(Caution::firmwareUpdate, question, device::kConfirmCaption))
        return refuse("Abbruch \"Firmware-Update\"");
    if (downgrade) {
        downgradeReason_ = fileVersion
                               ? "die Datei enthält eine ältere Firmware (" +
                                     device::versionText(fileVersion->first, fileVersion->second) +
                                     ") als das Gerät (" + deviceVersion + ")"
                               : "die Firmware-Version der Datei (\"" + printableText(trim(h.fir)) +
                                     "\") ist keine Zahl H.L und zählt als älter als die des "
                                     "Geräts (" +
                                     deviceVersion + ")";
        // The same as a sentence of its own.
        std::string older = "D" + downgradeReason_.substr(1) + ".";
        older += belowMinimum.empty() ? std::string(" ") : "\n" + belowMinimum;
        older += fileVersion ? "Wirklich auf die ältere Version zurückgehen?"
                             : "Wirklich diese Firmware schreiben?";
        if (!dialogs_.confirmCaution(Caution::firmwareDowngrade, older, device::kConfirmCaption)) {
            downgradeRefused_ = true;
            return refuse(
                "Abbruch \"Firmware-Update\": keine ältere Firmware (Downgrade) ohne "
                "ausdrückliche Zustimmung");
        }
    }
    return true;
}

void FirmwareCommands::startUpdate() {
    if (!confirmUpdate()) return;
    // The backup comes before the transfer because its note records the version the device had
    // before the update. keepBackup() returns nothing: a failed copy is reported in the pane and
    // the update goes on.
    keepBackup();
    transfers_.startFirmwareUpdate(toWrite());
}

void FirmwareCommands::keepBackup() {
    if (!loaded_ || !backupDir_) return;
    const bool bootLoader = connection_.usbBootFlag() == protocol::kRunModeBootloader;
    const std::string version =
        device::versionText(connection_.firmErkanntH(), connection_.firmErkanntL());
    // Named after the file's own firmware version.
    const auto fileVersion = firmware::hhxVersionNumber(image_.header.fir);
    const std::string base =
        backupBaseName(clock_.today(), clock_.timeOfDay(),
                       "Firmware_" + (fileVersion ? std::to_string(fileVersion->first) + "." +
                                                        std::to_string(fileVersion->second)
                                                  : std::string("unbekannt")));
    const std::string& dir = *backupDir_;
    const BackupResult copy = writeBackupFile(dir, base, ".hhx", content_);
    if (!copy.error.empty()) {
        show("!!! Keine Sicherung der Firmware-Datei: " + copy.error);
        return;
    }
    const std::string note = "Firmware-Update am " + clock_.dateText() + " um " +
                             clock_.timeText() + "\n" + "Gerät: " + connection_.USBname() +
                             " (Geräteart " + std::to_string(connection_.deviceKind()) + ")\n" +
                             (bootLoader ? "Das Gerät war im Bootloader (ein früheres "
                                           "Update wurde nicht beendet); zuletzt gemeldete "
                                           "Firmware-Version: "
                                         : "Das Gerät lief mit seiner Anwendung; "
                                           "Firmware-Version vor dem Update: ") +
                             version + "\n" + "Geladene Datei: " + displayPath(loadedName_) + "\n" +
                             "Firmware-Version der Datei:" + image_.header.fir + "\n" +
                             "Kopie der geladenen Datei: " + displayPath(copy.file) + "\n";
    const BackupResult written = writeBackupFile(dir, base, ".txt", note);
    show("Sicherung der Firmware-Datei: " + displayPath(copy.file));
    if (!written.error.empty())
        show("!!! Keine Notiz zur Sicherung: " + written.error);
    else
        show("Notiz (Version vor dem Update " + version + "): " + displayPath(written.file));
}

}  // namespace zr80
