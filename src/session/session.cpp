#include "session/session.h"

namespace zr80 {

Session::Session(InfoLog& l, Dialogs& d, Clock& c, HidBus* b)
    : log(l), dialogs(d), clock(c), bus(b ? *b : noDevices_) {}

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

}  // namespace zr80
