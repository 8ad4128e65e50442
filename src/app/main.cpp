// zr80-config: configures the Master and Slaves of a ZR80 radio I/O system.
#include <QMessageBox>
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/help.h"
#include "app/main_program.h"
#include "base/version.h"
#include "setup/device_options.h"
#include "ui/guarded_application.h"

int main(int argc, char* argv[]) {
    // The device options come before the window, so that --help and a
    // mistake need no display.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::cout << zr80::app::helpText();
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
