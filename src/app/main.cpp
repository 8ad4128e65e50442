// zr80-config: configures the Master and Slaves of a ZR80 radio I/O system.
#include <QMessageBox>
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/main_program.h"
#include "base/version.h"
#include "setup/device_options.h"
#include "ui/guarded_application.h"

namespace {

void printHelp() {
    std::cout << "usage: zr80-config [--service] [DEVICE OPTIONS]\n"
                 "       zr80-config --version\n"
                 "\n"
                 "Configures the Master and Slaves of a ZR80 radio system. The configuration of\n"
                 "the last run comes back from start.ini in the working directory. The log\n"
                 "also goes to $XDG_STATE_HOME/zr80-config/zr80-config.log (else to\n"
                 "~/.local/state/zr80-config/); File -> \"Support-Paket speichern...\" saves\n"
                 "what to send when asking for help.\n"
                 "\n"
                 "  --service              show the service entries: the HEX converter in the\n"
                 "                         menu, the tree's column \"test\" and the\n"
                 "                         diagnostics of the calibration windows\n"
                 "\n"
              << zr80::setup::deviceOptionsHelp();
}

}  // namespace

int main(int argc, char* argv[]) {
    // The device options come before the window, so that --help and a
    // mistake need no display.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        printHelp();
        return 0;
    }
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        std::cout << "zr80-config " << zr80::toolVersion() << '\n';
        return 0;
    }
    const auto service = std::find(args.begin(), args.end(), "--service");
    const bool serviceMode = service != args.end();
    if (serviceMode) args.erase(service);
    zr80::setup::DeviceOptions options;
    if (const auto bad = zr80::setup::takeDeviceOptions(args, options)) {
        std::cerr << "zr80-config: " << *bad << " (see zr80-config --help)\n";
        return 2;
    }
    // What is left belongs to Qt (-platform, -style, ...).
    zr80::ui::GuardedApplication app(argc, argv);
    const bool german = zr80::app::prepareApplication(app);
    try {
        zr80::app::MainProgram program(options, serviceMode);
        program.start(german);
        return QApplication::exec();
    } catch (const std::exception& e) {
        // Start-up runs before the event loop, where the application's own
        // guard does not reach.
        QMessageBox::critical(nullptr, QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
    }
    return 1;
}
