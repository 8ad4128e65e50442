#include "cli/workspace.h"

#include <unistd.h>

#include <iostream>

namespace zr80::cli {

void CliPorts::info(const std::string& message, bool withTime) {
    if (!out_) return;
    if (withTime) *out_ << clock_.timeText() << ":\n";
    *out_ << message << "\n \n";
}

bool CliPorts::ask(const std::string& question, const std::string& title) {
    if (!prompt_) return true;
    *prompt_ << title << ": " << question << " [j/N] " << std::flush;
    if (!::isatty(STDIN_FILENO)) {
        *prompt_ << "(keine Eingabe vom Terminal: Nein)\n";
        return false;
    }
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "j" || answer == "J" || answer == "ja" || answer == "y" || answer == "yes";
}

Workspace::Workspace(HidBus* bus) : session(ports, ports, clock, bus) {
    session.startUp();
}

Workspace::Workspace(const std::string& file, HidBus* bus) : Workspace(bus) {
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
