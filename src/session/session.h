#pragma once

#include <functional>
#include <string>

#include "editing/editor.h"
#include "model/configuration.h"
#include "session/ports.h"

namespace zr80 {

// The program-wide state of one run and the shell's commands on it. The
// composition root (the window, the command-line tool or a test) owns it and
// supplies the ports.
class Session {
  public:
    Session(InfoLog& log, Dialogs& dialogs);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads the start settings; true when they were read. Empty: none.
    using StartSettingsReader = std::function<bool(Session&)>;

    // The start-up of the main window: the default system and its tree,
    // then the start settings. True when start settings were read; false
    // means the caller gives the window its default placement.
    bool startUp(const StartSettingsReader& readStartSettings = {});

    // "new file": asks, then resets everything to a new system. False when
    // the operator cancelled.
    bool newFile();

    Configuration cfg;
    Editor editor{cfg};
    std::string iniFileName;
    std::string hhxFileName;

    InfoLog& log;
    Dialogs& dialogs;
};

inline constexpr const char* kStartIniName = "start.ini";
inline constexpr const char* kMsgProgrammstart = "Programmstart";
inline constexpr const char* kMsgIniNotFound =
    "Initialisierungsfile \"start.ini\" nicht gefunden. Es wurden nur die Standartwerte geladen";
inline constexpr const char* kAskNewFile = "Wollen Sie alle Einstellungen zurücksetzen?";
inline constexpr const char* kAskNewFileTitle = "Bestätigung \"neue Datei\"";
inline constexpr const char* kMsgNewFileDone = "-new file- Alle Einstellungen wurden zurückgesetzt";

}  // namespace zr80
