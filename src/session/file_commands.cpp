#include "session/file_commands.h"

#include <filesystem>

#include "files/atomic_file.h"
#include "model/str_to_int.h"

namespace zr80 {

FileCommands::FileCommands(Configuration& cfg, InfoLog& log, Dialogs& dialogs, Clock& clock)
    : cfg_(cfg), log_(log), dialogs_(dialogs), clock_(clock) {}

void FileCommands::takeStartPaths() {
    cfg_.hthFileName = trim(hthStartPath_);
    hhxFileName_ = trim(hhxStartPath_);
    cfg_.statusChanged();
}

void FileCommands::updateSlotTreeData() {
    zr80::updateSlotTreeData(cfg_, clock_.today());
}

bool FileCommands::takeHthLines(const std::vector<std::string_view>& lines, bool windowFlag,
                                std::string& error) {
    std::vector<std::int32_t> before = cfg_.cfgImage;
    // The image's device table is that of the last save; the devices shown
    // may differ since. Cells a file does not bring keep their values, so
    // the table must be the current one before the tree is rebuilt from it.
    cfg_.writePattern();
    const HthParseResult r = parseHthLines(lines, windowFlag, cfg_.cfgImage);
    if (!r.isConfiguration()) {
        cfg_.cfgImage = std::move(before);
        error = "die Datei enthält keine Konfigurationsdaten";
        return false;
    }
    if (r.hthStartPath) hthStartPath_ = *r.hthStartPath;
    if (r.hhxStartPath) hhxStartPath_ = *r.hhxStartPath;
    if (r.compatible) cfg_.configCompatible = *r.compatible;
    if (windowFlag) startSettings_ = r;
    return true;
}

void FileCommands::rebuildFromImage() {
    cfg_.rebuildTree();
    updateSlotTreeData();
}

bool FileCommands::loadConfigFile(const std::string& fileName, std::string& error) {
    // Read and check the whole file first: a file that cannot be read, or
    // holds no configuration, leaves image, tree and file name as they are.
    std::string content;
    if (!readWholeFile(fileName, content, error)) return false;
    if (!takeHthLines(splitLines(content), false, error)) {
        error = "\"" + fileName + "\": " + error;
        return false;
    }
    cfg_.hthFileName = fileName;
    rebuildFromImage();
    return true;
}

void FileCommands::loadHthFile() {
    const auto name = dialogs_.openConfigFile(cfg_.hthFileName);
    if (!name) {
        log_.info(kMsgLoadCancelled, false);
    } else if (std::string error; loadConfigFile(*name, error)) {
        log_.info("Datei \"" + cfg_.hthFileName + "\" wurde geladen", true);
    } else {
        log_.info(std::string(kMsgLoadFailed) + ": " + error, true);
    }
    cfg_.refreshAllNodes();
    cfg_.statusChanged();
}

void FileCommands::saveHthFile(const WindowPlacement& window) {
    const auto name = dialogs_.saveConfigFile(cfg_.hthFileName);
    std::error_code ec;
    if (!name ||
        (std::filesystem::exists(*name, ec) &&
         !dialogs_.confirmYesNo("Die Datei " + *name + " existiert bereits. Überschreiben?",
                                kAskOverwriteTitle))) {
        log_.info(kMsgSaveCancelled, false);
        cfg_.statusChanged();
        return;
    }
    // The image takes the current device table only now, so that cancelling
    // changes nothing.
    cfg_.writePattern();
    if (writeHthFile(*name, window))
        log_.info("Datei \"" + cfg_.hthFileName + "\" wurde gespeichert", true);
    cfg_.hthFileName = *name;
    cfg_.configCompatible = true;
    cfg_.statusChanged();
}

bool FileCommands::writeHthFile(const std::string& fileName, const WindowPlacement& window) {
    if (fileName != iniFileName_) cfg_.hthFileName = fileName;
    HthHeader header{clock_.dateText(), clock_.timeText(), cfg_.hthFileName, hhxFileName_, window};
    lastWriteError_ = writeFileAtomically(fileName, buildHthText(cfg_.cfgImage, header));
    if (lastWriteError_.empty()) return true;
    log_.info(kMsgSaveFailed, true);
    return false;
}

bool FileCommands::readStartIni() {
    std::string content;
    std::string error;
    bool read = readWholeFile(kStartIniName, content, error);
    if (read) {
        iniFileName_ = kStartIniName;
        if (!takeHthLines(splitLines(content), true, error)) {
            log_.info("!!! Fehler in \"" + iniFileName_ + "\": " + error, true);
            read = false;
        } else {
            try {
                rebuildFromImage();
            } catch (const std::exception& e) {
                // The window must open all the same; the tree shows what the file held.
                log_.info("!!! Fehler in \"" + iniFileName_ + "\": " + e.what(), true);
            }
        }
    }
    cfg_.hthFileName = kDefaultFileName;
    return read;
}

bool FileCommands::mayClose(const WindowPlacement& window) {
    return writeStartIni(window) ||
           dialogs_.confirmYesNo(
               "Die Starteinstellungen \"" + iniFileName_ +
                   "\" konnten nicht gespeichert werden (" + lastWriteError_ +
                   "). Die aktuelle Konfiguration geht beim Beenden "
                   "verloren, wenn sie nicht gespeichert wurde. Trotzdem beenden?",
               kAskCloseWithoutStartIniTitle);
}

bool FileCommands::writeStartIni(const WindowPlacement& window) {
    // The next start rebuilds its tree from the device table in the image:
    // it must list the devices and modules shown now, saved or not.
    cfg_.writePattern();
    return writeHthFile(iniFileName_, window);
}

}  // namespace zr80
