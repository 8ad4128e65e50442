#include "cli/workspace.h"

namespace zr80::cli {

void CliPorts::info(const std::string& message, bool withTime) {
    if (!out_) return;
    if (withTime) *out_ << clock_.timeText() << ":\n";
    *out_ << message << "\n \n";
}

Workspace::Workspace() {
    session.startUp();
}

Workspace::Workspace(const std::string& file) : Workspace() {
    std::string error;
    if (!session.files.loadConfigFile(file, error)) throw std::runtime_error(error);
    session.cfg.refreshAllNodes();
}

void Workspace::saveAs(const std::string& file) {
    // The image takes the current device table only now, as "save file" does.
    session.cfg.writePattern();
    if (!session.files.writeHthFile(file, WindowPlacement{}))
        throw std::runtime_error(session.files.lastWriteError());
}

}  // namespace zr80::cli
