#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editing/context_menu.h"
#include "editing/editor.h"
#include "files/hth_file.h"
#include "model/configuration.h"
#include "session/ports.h"

namespace zr80 {

// The program-wide state of one run and the shell's commands on it. The
// composition root (the window, the command-line tool or a test) owns it and
// supplies the ports.
class Session {
  public:
    Session(InfoLog& log, Dialogs& dialogs, Clock& clock);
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

    // "load file" and "save file" with their dialogs and log lines. The
    // window passes its placement, which every file keeps.
    void loadHthFile();
    void saveHthFile(const WindowPlacement& window);

    // Loads a configuration file without asking: the image from its lines,
    // then the tree and the radio timing. A file that cannot be read or
    // holds no configuration line changes nothing and yields false with the
    // reason in `error`.
    bool loadConfigFile(const std::string& fileName, std::string& error);

    // Writes the image with its header; logs the error line and yields
    // false when the file cannot be written.
    bool writeHthFile(const std::string& fileName, const WindowPlacement& window);

    // The start settings file in the working directory: read at start-up
    // (a reader for startUp), written when the main window closes.
    bool readStartIni();
    bool writeStartIni(const WindowPlacement& window);

    // Runs the slot plan and stamps date and version, as before a write.
    void updateSlotTreeData();

    InfoLog& log;
    Dialogs& dialogs;
    Clock& clock;

    Configuration cfg;
    Editor editor{cfg, &log};
    TreeContextMenu contextMenu{cfg, editor, log};
    std::string iniFileName;
    std::string hhxFileName;
    std::string hthStartPath;
    std::string hhxStartPath;
    // What the start settings said of the main window, for the window to take.
    HthParseResult startSettings;
    // Why the last writeHthFile failed; empty after a success.
    std::string lastWriteError;

  private:
    // Applies a file's lines to the image, over the current device table;
    // false, with the image as it was, when none is a configuration line.
    bool takeHthLines(const std::vector<std::string_view>& lines, bool windowFlag,
                      std::string& error);
    // The tree and the slot plan from the image.
    void rebuildFromImage();
};

inline constexpr const char* kStartIniName = "start.ini";
inline constexpr const char* kMsgProgrammstart = "Programmstart";
inline constexpr const char* kMsgIniNotFound =
    "Initialisierungsfile \"start.ini\" nicht gefunden. Es wurden nur die Standartwerte geladen";
inline constexpr const char* kAskNewFile = "Wollen Sie alle Einstellungen zurücksetzen?";
inline constexpr const char* kAskNewFileTitle = "Bestätigung \"neue Datei\"";
inline constexpr const char* kMsgNewFileDone = "-new file- Alle Einstellungen wurden zurückgesetzt";
inline constexpr const char* kMsgLoadCancelled = "Abbruch \"Datei laden\"";
inline constexpr const char* kMsgSaveCancelled = "Abbruch \"Datei speichern\"";
inline constexpr const char* kMsgSaveFailed = "!!! Fehler bei \"Datei speichern\"";
inline constexpr const char* kMsgLoadFailed = "!!! Fehler bei \"Datei laden\"";
inline constexpr const char* kAskOverwriteTitle = "bitte bestätigen";
inline constexpr const char* kAskCloseWithoutStartIniTitle = "Programmende";

}  // namespace zr80
