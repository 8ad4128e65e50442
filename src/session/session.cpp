#include "session/session.h"

#include "session/write_guard.h"

namespace zr80 {

Session::Session(InfoLog& l, Dialogs& d, Clock& c, HidBus* b)
    : log(l), dialogs(d), clock(c), bus(b ? *b : noDevices_) {
    editor.setActionListener(&history);
    contextMenu.setActionListener(&history);
    files.onLoaded = [this] { history.reset(true); };
    files.onSaved = [this] { history.markSaved(); };
    // What a device held is in no file yet.
    transfers.onConfigurationTaken = [this] { history.reset(false); };
}

bool Session::settleUnsavedChanges(const WindowPlacement& window) {
    if (!history.modified()) return true;
    switch (dialogs.askSaveChanges(cfg.hthFileName)) {
        case SaveAnswer::yes:
            files.saveHthFile(window);
            // A cancelled or failed save leaves the changes unsaved: stay.
            return !history.modified();
        case SaveAnswer::no:
            return true;
        case SaveAnswer::cancel:
            break;
    }
    return false;
}

void Session::loadFile(const WindowPlacement& window) {
    if (settleUnsavedChanges(window)) files.loadHthFile();
}

bool Session::startUpWithStartIni() {
    return startUp([](Session& s) { return s.files.readStartIni(); });
}

bool Session::startUp(const StartSettingsReader& readStartSettings) {
    editor.editorReady = false;
    cfg.newSystemDefaults();
    cfg.buildSystemTree();
    const bool read = readStartSettings && readStartSettings(*this);
    if (read) {
        log.info(kMsgProgrammstart, true);
        files.takeStartPaths();
    } else {
        log.info(kMsgIniNotFound, true);
        files.setIniFileName(kStartIniName);
    }
    editor.editorReady = true;
    history.reset(true);
    return read;
}

bool Session::newFile(const WindowPlacement& window) {
    if (!settleUnsavedChanges(window)) return false;
    if (!dialogs.confirmYesCancel(kAskNewFile, kAskNewFileTitle)) return false;
    editor.editorReady = false;
    cfg.clearTree();
    cfg.newSystemDefaults();
    cfg.buildSystemTree();
    const std::pair<int, const char*> names[] = {
        {kNodeSystem, "new system"}, {deviceBase(0), "Master"}, {deviceBase(1), "Slave1"}};
    for (const auto& [index, name] : names) {
        cfg.nodeValues[index].text = name;
        cfg.setData(index);
    }
    cfg.refreshAllNodes();
    editor.editorReady = true;
    history.reset(true);
    log.info(kMsgNewFileDone, true);
    return true;
}

device::TransferResult Session::writeToDevice() {
    return writeAfterComparison(cfg, transfers, clock, log, dialogs, backupDirectory_);
}

void Session::setBackupDirectory(const std::optional<std::string>& dir) {
    backupDirectory_ = dir;
    firmware.setBackupDirectory(dir);
}

}  // namespace zr80
