#include "session/firmware_commands.h"

#include "files/atomic_file.h"

namespace zr80 {

FirmwareCommands::FirmwareCommands(FileCommands& files, Dialogs& dialogs, Clock& clock,
                                   device::Connection& connection, device::Transfers& transfers)
    : files_(files),
      dialogs_(dialogs),
      clock_(clock),
      connection_(connection),
      transfers_(transfers) {}

void FirmwareCommands::show(const std::string& line) {
    if (pane_) pane_(line);
}

bool FirmwareCommands::loadHhxFile() {
    const auto name = dialogs_.openFirmwareFile(files_.hhxFileName());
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
    // A failed load leaves no image that could be written to a device.
    loaded_ = readWholeFile(fileName, content, error) &&
              firmware::parseHhxLines(splitLines(content), image_, error);
    connection_.setFirmwareFileLoaded(loaded_);
    if (!loaded_) {
        show(firmware::loadFailedLine(fileName));
        show("   (" + error + ")");
        connection_.showStatus();
        return false;
    }
    content_ = std::move(content);
    loadedName_ = fileName;
    for (const std::string& l : firmware::loadedLines(image_, fileName, clock_.timeText()))
        show(l);
    connection_.showStatus();
    return true;
}

device::FirmwareToWrite FirmwareCommands::toWrite() const {
    device::FirmwareToWrite f;
    f.words = image_.words;
    f.imageBottom = static_cast<std::uint32_t>(image_.imageBottom);
    f.imageTop = static_cast<std::uint32_t>(image_.imageTop);
    f.hhxDeviceCode = image_.hhxDeviceCode;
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

void FirmwareCommands::startUpdate() {
    if (!readyToWrite()) return;
    keepBackup();
    transfers_.startFirmwareUpdate(toWrite());
}

void FirmwareCommands::keepBackup() {
    if (!loaded_ || !backupDir_) return;
    const bool bootLoader = connection_.usbBootFlag != 0;
    const std::string version =
        device::versionText(connection_.firmErkanntH, connection_.firmErkanntL);
    const std::string base = backupBaseName(
        clock_.today(), clock_.timeText(),
        "Firmware_" + (connection_.USBname.empty() ? std::string("Geraet") : connection_.USBname));
    const std::string& dir = *backupDir_;
    const BackupResult copy = writeBackupFile(dir, base, ".hhx", content_);
    if (!copy.error.empty()) {
        show("!!! Keine Sicherung der Firmware-Datei: " + copy.error);
        return;
    }
    const std::string note = "Firmware-Update am " + clock_.dateText() + " um " +
                             clock_.timeText() + "\n" + "Gerät: " + connection_.USBname +
                             " (Geräteart " + std::to_string(connection_.deviceKind) + ")\n" +
                             (bootLoader ? "Das Gerät war im Bootloader; dessen Version: "
                                         : "Firmware-Version vor dem Update: ") +
                             version + "\n" + "Geladene Datei: " + loadedName_ + "\n" +
                             "Kopie der geladenen Datei: " + copy.file + "\n";
    const BackupResult written = writeBackupFile(dir, base, ".txt", note);
    show("Sicherung der Firmware-Datei: " + copy.file);
    if (!written.error.empty())
        show("!!! Keine Notiz zur Sicherung: " + written.error);
    else
        show("Notiz (Version vor dem Update " + version + "): " + written.file);
}

}  // namespace zr80
