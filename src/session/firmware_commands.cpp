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
    transfers_.startFirmwareUpdate(toWrite());
}

}  // namespace zr80
