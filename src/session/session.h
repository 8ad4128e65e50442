#pragma once

#include <functional>
#include <string>

#include "device/connection.h"
#include "device/transfers.h"
#include "editing/context_menu.h"
#include "editing/editor.h"
#include "editing/ports.h"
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
    // the operator cancelled.
    bool newFile();

    InfoLog& log;
    Dialogs& dialogs;
    Clock& clock;

    Configuration cfg;
    Editor editor{cfg, &log};
    TreeContextMenu contextMenu{cfg, editor, log};
    FileCommands files{cfg, log, dialogs, clock};

  private:
    NullHidBus noDevices_;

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
