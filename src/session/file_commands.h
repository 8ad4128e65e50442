#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editing/ports.h"
#include "files/hth_file.h"
#include "model/configuration.h"

namespace zr80 {

// The configuration file and the start settings: "load file", "save file",
// reading start.ini at start-up and writing it when the program ends, with
// their dialogs and log lines. Owns the file names and what the start
// settings said.
class FileCommands {
  public:
    FileCommands(Configuration& cfg, InfoLog& log, Dialogs& dialogs, Clock& clock);
    FileCommands(const FileCommands&) = delete;
    FileCommands& operator=(const FileCommands&) = delete;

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

    // The start settings file in the working directory: read at start-up,
    // written when the main window closes.
    bool readStartIni();
    bool writeStartIni(const WindowPlacement& window);

    // Closing the program: the start settings carry the configuration into
    // the next run; when they cannot be written, closing would lose it, so
    // the operator decides. False: the window stays open.
    bool mayClose(const WindowPlacement& window);

    // After start settings were read: the dialogs start in their folders.
    void takeStartPaths();
    // Runs the slot plan and stamps date and version, as before a write.
    void updateSlotTreeData();

    const std::string& iniFileName() const { return iniFileName_; }
    void setIniFileName(std::string name) { iniFileName_ = std::move(name); }
    // The firmware file's name; its folder is kept in every file written.
    const std::string& hhxFileName() const { return hhxFileName_; }
    void setHhxFileName(std::string name) { hhxFileName_ = std::move(name); }
    const std::string& hthStartPath() const { return hthStartPath_; }
    const std::string& hhxStartPath() const { return hhxStartPath_; }
    // What the start settings said of the main window, for the window to take.
    const HthParseResult& startSettings() const { return startSettings_; }
    // Why the last writeHthFile failed; empty after a success.
    const std::string& lastWriteError() const { return lastWriteError_; }

  private:
    // Applies a file's lines to the image, over the current device table;
    // false, with the image as it was, when none is a configuration line.
    bool takeHthLines(const std::vector<std::string_view>& lines, bool windowFlag,
                      std::string& error);
    // The tree and the slot plan from the image.
    void rebuildFromImage();

    Configuration& cfg_;
    InfoLog& log_;
    Dialogs& dialogs_;
    Clock& clock_;
    std::string iniFileName_;
    std::string hhxFileName_;
    std::string hthStartPath_;
    std::string hhxStartPath_;
    HthParseResult startSettings_;
    std::string lastWriteError_;
};

inline constexpr const char* kStartIniName = "start.ini";
inline constexpr const char* kMsgLoadCancelled = "Abbruch \"Datei laden\"";
inline constexpr const char* kMsgSaveCancelled = "Abbruch \"Datei speichern\"";
inline constexpr const char* kMsgSaveFailed = "!!! Fehler bei \"Datei speichern\"";
inline constexpr const char* kMsgLoadFailed = "!!! Fehler bei \"Datei laden\"";
inline constexpr const char* kAskOverwriteTitle = "bitte bestätigen";
inline constexpr const char* kAskCloseWithoutStartIniTitle = "Programmende";

}  // namespace zr80
