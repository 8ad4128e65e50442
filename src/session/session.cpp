#include "session/session.h"

#include <filesystem>

#include "files/atomic_file.h"
#include "model/str_to_int.h"

namespace zr80 {

Session::Session(InfoLog& l, Dialogs& d, Clock& c) : log(l), dialogs(d), clock(c) {}

bool Session::startUp(const StartSettingsReader& readStartSettings) {
    editor.editorReady = false;
    cfg.newSystemDefaults();
    cfg.buildSystemTree();
    const bool read = readStartSettings && readStartSettings(*this);
    if (read) {
        log.info(kMsgProgrammstart, true);
        cfg.hthFileName = trim(hthStartPath);
        hhxFileName = trim(hhxStartPath);
        cfg.statusChanged();
    } else {
        log.info(kMsgIniNotFound, true);
        iniFileName = kStartIniName;
    }
    editor.editorReady = true;
    return read;
}

bool Session::newFile() {
    if (!dialogs.confirmYesCancel(kAskNewFile, kAskNewFileTitle)) return false;
    editor.editorReady = false;
    cfg.clearTree();
    cfg.newSystemDefaults();
    cfg.buildSystemTree();
    const std::pair<int, const char*> names[] = {
        {0, "new system"}, {2048, "Master"}, {4096, "Slave1"}};
    for (const auto& [index, name] : names) {
        cfg.nodeValues[index].text = name;
        cfg.setData(index);
    }
    cfg.refreshAllNodes();
    editor.editorReady = true;
    log.info(kMsgNewFileDone, true);
    return true;
}

void Session::updateSlotTreeData() {
    zr80::updateSlotTreeData(cfg, clock.today());
}

bool Session::takeHthLines(const std::vector<std::string_view>& lines, bool windowFlag,
                           std::string& error) {
    std::vector<std::int32_t> before = cfg.cfgImage;
    // The image's device table is that of the last save; the devices shown
    // may differ since. Cells a file does not bring keep their values, so
    // the table must be the current one before the tree is rebuilt from it.
    cfg.writePattern();
    const HthParseResult r = parseHthLines(lines, windowFlag, cfg.cfgImage);
    if (!r.isConfiguration()) {
        cfg.cfgImage = std::move(before);
        error = "die Datei enthält keine Konfigurationsdaten";
        return false;
    }
    if (r.hthStartPath) hthStartPath = *r.hthStartPath;
    if (r.hhxStartPath) hhxStartPath = *r.hhxStartPath;
    if (r.compatible) cfg.configCompatible = *r.compatible;
    if (windowFlag) startSettings = r;
    return true;
}

void Session::rebuildFromImage() {
    cfg.rebuildTree();
    updateSlotTreeData();
}

bool Session::loadConfigFile(const std::string& fileName, std::string& error) {
    // Read and check the whole file first: a file that cannot be read, or
    // holds no configuration, leaves image, tree and file name as they are.
    std::string content;
    if (!readWholeFile(fileName, content, error)) return false;
    if (!takeHthLines(splitLines(content), false, error)) {
        error = "\"" + fileName + "\": " + error;
        return false;
    }
    cfg.hthFileName = fileName;
    rebuildFromImage();
    return true;
}

void Session::loadHthFile() {
    const auto name = dialogs.openConfigFile(cfg.hthFileName);
    if (!name) {
        log.info(kMsgLoadCancelled, false);
    } else if (std::string error; loadConfigFile(*name, error)) {
        log.info("Datei \"" + cfg.hthFileName + "\" wurde geladen", true);
    } else {
        log.info(std::string(kMsgLoadFailed) + ": " + error, true);
    }
    cfg.refreshAllNodes();
    cfg.statusChanged();
}

void Session::saveHthFile(const WindowPlacement& window) {
    const auto name = dialogs.saveConfigFile(cfg.hthFileName);
    std::error_code ec;
    if (!name || (std::filesystem::exists(*name, ec) &&
                  !dialogs.confirmYesNo("Die Datei " + *name + " existiert bereits. Überschreiben?",
                                        kAskOverwriteTitle))) {
        log.info(kMsgSaveCancelled, false);
        cfg.statusChanged();
        return;
    }
    // The image takes the current device table only now, so that cancelling
    // changes nothing.
    cfg.writePattern();
    if (writeHthFile(*name, window))
        log.info("Datei \"" + cfg.hthFileName + "\" wurde gespeichert", true);
    cfg.hthFileName = *name;
    cfg.configCompatible = true;
    cfg.statusChanged();
}

bool Session::writeHthFile(const std::string& fileName, const WindowPlacement& window) {
    if (fileName != iniFileName) cfg.hthFileName = fileName;
    HthHeader header{clock.dateText(), clock.timeText(), cfg.hthFileName, hhxFileName, window};
    lastWriteError = writeFileAtomically(fileName, buildHthText(cfg.cfgImage, header));
    if (lastWriteError.empty()) return true;
    log.info(kMsgSaveFailed, true);
    return false;
}

bool Session::readStartIni() {
    std::string content;
    std::string error;
    bool read = readWholeFile(kStartIniName, content, error);
    if (read) {
        iniFileName = kStartIniName;
        if (!takeHthLines(splitLines(content), true, error)) {
            log.info("!!! Fehler in \"" + iniFileName + "\": " + error, true);
            read = false;
        } else {
            try {
                rebuildFromImage();
            } catch (const std::exception& e) {
                // The window must open all the same; the tree shows what the file held.
                log.info("!!! Fehler in \"" + iniFileName + "\": " + e.what(), true);
            }
        }
    }
    cfg.hthFileName = kDefaultFileName;
    return read;
}

bool Session::writeStartIni(const WindowPlacement& window) {
    // The next start rebuilds its tree from the device table in the image:
    // it must list the devices and modules shown now, saved or not.
    cfg.writePattern();
    return writeHthFile(iniFileName, window);
}

}  // namespace zr80
