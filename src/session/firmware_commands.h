#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/ports.h"
#include "device/connection.h"
#include "device/transfers.h"
#include "firmware/hhx_file.h"
#include "session/device_backup.h"
#include "session/file_commands.h"

namespace zr80 {

// The "Firmware-Update" tab: loading a firmware file and starting the
// update through the device's boot loader. Owns the loaded image.
class FirmwareCommands {
  public:
    FirmwareCommands(FileCommands& files, Dialogs& dialogs, Clock& clock,
                     device::Connection& connection, device::Transfers& transfers);

    // Lines of the firmware tab's text box go here.
    void setPane(std::function<void(const std::string&)> pane) { pane_ = std::move(pane); }

    // "load file firmware (*.hhx)" with its dialog; true when loaded.
    bool loadHhxFile();
    // Loads a named file without asking; its lines go to the pane.
    bool loadHhxFile(const std::string& fileName);
    bool loaded() const { return loaded_; }
    // Why the last load failed, naming the file once ("cannot open F: ...",
    // "F: line 2: ..."); empty after a load that succeeded.
    const std::string& loadError() const { return loadError_; }
    const firmware::FirmwareImage& image() const { return image_; }

    // A file is loaded and holds words to write; says so when it holds none.
    bool readyToWrite();
    // Everything that must hold before anything is erased: a loaded file
    // with data, a device that answered, of the file's kind, a range that
    // spares the boot loader, the calibration page and the configuration;
    // then the question that names device and file, and for an older
    // firmware than the device runs a second one. True when the update may
    // start; the pane says why not.
    bool confirmUpdate();
    // The last confirmUpdate stopped at the question for an older firmware.
    bool downgradeRefused() const { return downgradeRefused_; }
    // Why the file counts as older, when the last confirmUpdate asked so:
    // "die Datei enthält eine ältere Firmware (00.29) als das Gerät (00.30)".
    const std::string& downgradeReason() const { return downgradeReason_; }
    // "start update firmware": confirmUpdate, keepBackup, then the image
    // from imageBottom to imageTop.
    void startUpdate();
    // Before an update: a copy of the loaded file in the backups folder with
    // a note of the device and the version it reported; the pane names them.
    // An update goes on without the copy (the file is the operator's own),
    // but the pane says why there is none.
    void keepBackup();
    // Where keepBackup puts its copies; unset (as in tests), it keeps none.
    // An empty folder name says that the environment names none.
    void setBackupDirectory(std::optional<std::string> dir) { backupDir_ = std::move(dir); }
    device::FirmwareToWrite toWrite() const;

  private:
    void show(const std::string& line);
    // The loaded file's kind against the connected device's: a line that
    // names both when they differ.
    void showKindMismatch();

    FileCommands& files_;
    Dialogs& dialogs_;
    Clock& clock_;
    device::Connection& connection_;
    device::Transfers& transfers_;
    firmware::FirmwareImage image_;
    std::string content_;  // the loaded file as it was read
    std::string loadedName_;
    std::optional<std::string> backupDir_;
    bool loaded_ = false;
    std::string loadError_;
    bool downgradeRefused_ = false;
    std::string downgradeReason_;
    std::function<void(const std::string&)> pane_;
};

}  // namespace zr80
