#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ports.h"
#include "files/hth_file.h"
#include "model/configuration.h"
#include "model/damaged_texts.h"

namespace zr80 {

// The configuration file and the start settings: "load file", "save file",
// reading start.ini at start-up and writing it when the program ends, with
// their dialogs and log lines. Owns the file names and what the start
// settings said.
// A configuration file read whole and applied to a copy of the image over
// the current device table; nothing of the session has changed yet.
struct ConfigFileContent {
    std::vector<std::int32_t> image;
    HthParseResult lines;
    // Settings whose text must hold a number but does not.
    std::vector<DamagedText> damaged;
};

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
    // reason in `error`. A file whose number texts are damaged raises
    // EConvertError naming the file, the setting, its cells and the value,
    // and changes nothing either. A file with fewer cells than the image
    // loads (the others keep their values); loadWarnings() then says so, as
    // it names cells whose values no device can hold.
    bool loadConfigFile(const std::string& fileName, std::string& error);
    // The same for a file already read into `text`.
    bool loadConfigText(std::string_view text, const std::string& fileName, std::string& error);

    // Reads a configuration file into `out` without changing anything;
    // false with the reason when it cannot be read or holds no
    // configuration line.
    bool readConfigFile(const std::string& fileName, bool windowFlag, ConfigFileContent& out,
                        std::string& error);
    // The same for a file already read into `text`.
    bool readConfigText(std::string_view text, bool windowFlag, ConfigFileContent& out,
                        std::string& error);

    // The warnings of the last load or start settings read, one line each:
    // a file with fewer cells than a complete one, cells that hold values
    // the device cannot keep. Empty for a sound, complete file.
    const std::vector<std::string>& loadWarnings() const { return loadWarnings_; }

    // Writes the image with its header; logs the error line and yields
    // false when the file cannot be written.
    bool writeHthFile(const std::string& fileName, const WindowPlacement& window);

    // The start settings file in the working directory: read at start-up,
    // written when the main window closes.
    bool readStartIni();
    // The same for start settings already read into `text`.
    bool readStartIniText(std::string_view text);
    bool writeStartIni(const WindowPlacement& window);

    // Closing the program: the start settings carry the configuration into
    // the next run; when they cannot be written, closing would lose it, so
    // the operator decides. False: the window stays open.
    bool mayClose(const WindowPlacement& window);

    // After start settings were read: the dialogs start in their folders.
    void takeStartPaths();
    // Runs the slot plan and stamps date and version, as before a write.
    void updateSlotTreeData();

    // Run after a configuration file was loaded, and after "save file" wrote one.
    std::function<void()> onLoaded;
    std::function<void()> onSaved;

    // The configuration file of the session: where it was loaded from or
    // saved to ("default.hth" for a new system).
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string name) {
        nameFile(std::move(name));
        cfg_.statusChanged();
    }
    // True while the configuration is the one the start settings brought
    // and no file has been loaded or saved since: fileName() then holds the
    // folder of the last file (or nothing), not a file.
    bool fromStartIni() const { return fromStartIni_; }
    // False when the file was written by a version of the tool whose image
    // the tool does not take as it stands.
    bool fileCompatible() const { return compatible_; }
    void setFileCompatible(bool compatible) {
        compatible_ = compatible;
        cfg_.statusChanged();
    }
    // A new system: the default file name, compatible.
    void newSystem() {
        nameFile(kDefaultFileName);
        compatible_ = true;
        cfg_.statusChanged();
    }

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
    // What the last writeHthFile could not keep of the old file (its owner);
    // empty when it kept everything.
    const std::string& lastWriteWarning() const { return lastWriteWarning_; }

  private:
    void nameFile(std::string name) {
        fileName_ = std::move(name);
        fromStartIni_ = false;
    }
    // Takes what was read: image, paths, version flag, window values.
    void take(ConfigFileContent& content, bool windowFlag);
    // Takes start settings that were read; damaged settings get defaults.
    void takeStartSettings(ConfigFileContent& content);
    // The tree and the slot plan from the image.
    void rebuildFromImage();

    Configuration& cfg_;
    InfoLog& log_;
    Dialogs& dialogs_;
    Clock& clock_;
    std::string fileName_ = kDefaultFileName;
    bool compatible_ = true;
    bool fromStartIni_ = false;
    std::string iniFileName_;
    std::string hhxFileName_;
    std::string hthStartPath_;
    std::string hhxStartPath_;
    HthParseResult startSettings_;
    std::string lastWriteError_;
    std::string lastWriteWarning_;
    std::vector<std::string> loadWarnings_;
};

inline constexpr const char* kStartIniName = "start.ini";
inline constexpr const char* kMsgLoadCancelled = "Abbruch \"Datei laden\"";
inline constexpr const char* kMsgSaveCancelled = "Abbruch \"Datei speichern\"";
inline constexpr const char* kMsgSaveFailed = "!!! Fehler bei \"Datei speichern\"";
inline constexpr const char* kMsgLoadFailed = "!!! Fehler bei \"Datei laden\"";
inline constexpr const char* kAskOverwriteTitle = "bitte bestätigen";
inline constexpr const char* kAskCloseWithoutStartIniTitle = "Programmende";

// The warning for a file that held fewer cells than a complete one; empty
// when it held them all.
std::string shortFileWarning(const std::string& fileName, const HthParseResult& lines);

// One warning for each cell of a loaded configuration (its tree built) that
// a write would send and that the device cannot hold, naming the node, the
// value and what fits; after ten, one line counts the rest.
std::vector<std::string> cellWidthWarnings(const Configuration& cfg, const std::string& fileName);

}  // namespace zr80
