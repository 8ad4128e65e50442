#pragma once

#include <optional>
#include <string>

#include <functional>
#include <string>

#include "base/ports.h"
#include "device/connection.h"
#include "device/transfers.h"
#include "editing/context_menu.h"
#include "editing/editor.h"
#include "editing/history.h"
#include "hid/null_bus.h"
#include "model/configuration.h"
#include "session/file_commands.h"
#include "session/firmware_commands.h"

namespace zr80 {

// One run of the program: the configuration and the services that work on
// it, each owning its own state. The composition root (the window, the
// command-line tool or a test) owns the session and supplies the ports.
class Session {
  public:
    // Without a bus the session talks to no device.
    Session(InfoLog& log, Dialogs& dialogs, Clock& clock, HidBus* bus = nullptr);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads the start settings; true when they were read. Empty: none.
    using StartSettingsReader = std::function<bool(Session&)>;

    // The start-up of the main window: the default system and its tree,
    // then the start settings. True when start settings were read; false
    // means the caller gives the window its default placement.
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

    // "write" with its guard: what device ix_usb holds is read, kept in the
    // backups folder and compared with what is written; the write follows
    // when the operator agrees (see write_guard.h).
    device::TransferResult writeToDevice();
    // Where copies of what a write or a firmware update replaces go; unset
    // (tests, fuzzing) nothing is kept; empty: the environment names none.
    void setBackupDirectory(const std::optional<std::string>& dir);

    InfoLog& log;
    Dialogs& dialogs;
    Clock& clock;

    Configuration cfg;
    Editor editor{cfg, &log};
    TreeContextMenu contextMenu{cfg, editor, log};
    FileCommands files{cfg, log, dialogs, clock};
    // Undo and redo of edits and menu actions; knows whether anything is unsaved.
    History history{cfg};

  private:
    NullHidBus noDevices_;
    std::optional<std::string> backupDirectory_;

  public:
    HidBus& bus;
    device::Connection connection{bus, cfg, log};
    // Takes over the connection's answers; the window sets its transfer window.
    device::Transfers transfers{connection, cfg, log, dialogs, clock};
    FirmwareCommands firmware{files, dialogs, clock, connection, transfers};
};

inline constexpr const char* kMsgProgrammstart = "Programmstart";
inline constexpr const char* kMsgIniNotFound =
    "Initialisierungsfile \"start.ini\" nicht gefunden. Es wurden nur die Standartwerte geladen";
inline constexpr const char* kAskNewFile = "Wollen Sie alle Einstellungen zurücksetzen?";
inline constexpr const char* kAskNewFileTitle = "Bestätigung \"neue Datei\"";
inline constexpr const char* kMsgNewFileDone = "-new file- Alle Einstellungen wurden zurückgesetzt";

}  // namespace zr80
