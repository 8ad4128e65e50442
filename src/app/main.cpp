// zr80-config: configures the Master and Slaves of a ZR80 radio I/O system.
#include <QMessageBox>
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "session/device_backup.h"
#include "session/session.h"
#include "session/tool_version.h"
#include "setup/device_options.h"
#include "ui/guarded_application.h"
#include "ui/icons.h"
#include "ui/locale_clock.h"
#include "ui/log_pane.h"
#include "ui/main_window.h"
#include "ui/message_box_dialogs.h"
#include "ui/translations.h"

namespace {

void printHelp() {
    std::cout << "usage: zr80-config [--service] [DEVICE OPTIONS]\n"
                 "       zr80-config --version\n"
                 "\n"
                 "Configures the Master and Slaves of a ZR80 radio system. The configuration of\n"
                 "the last run comes back from start.ini in the working directory.\n"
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
    QApplication::setApplicationName(QStringLiteral("zr80-config"));
    QApplication::setWindowIcon(zr80::ui::makeAppIcon());
    const bool german = zr80::ui::installGermanTranslations(app);
    try {
        zr80::ui::LogPane log;
        zr80::ui::MessageBoxDialogs dialogs;
        zr80::ui::LocaleClock clock;
        std::vector<std::string> warnings;
        zr80::setup::DeviceSetup device = zr80::setup::makeDeviceSetup(options, warnings);
        zr80::Session session(log, dialogs, clock, device.bus.get());
        // Copies of what is replaced in a device go to the user's data folder.
        session.setBackupDirectory(zr80::backupDirectoryFromEnvironment());
        if (device.trace)
            session.connection.hid().setTrace(
                [&device](char d, const std::uint8_t* r, std::size_t n) {
                    device.trace->record(d, r, n);
                });
        zr80::ui::TFZR80 window(session, log);
        dialogs.setParentWidget(&window);
        window.setServiceMode(serviceMode);
        window.startUp();
        for (const std::string& w : warnings)
            log.info("Hinweis: " + w, false);
        if (!german)
            log.info("Qt-Übersetzungen (qtbase_de.qm) nicht gefunden in " +
                         zr80::ui::qtTranslationsPath().toStdString() +
                         ": Standarddialoge erscheinen englisch",
                     false);
        window.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        // Start-up runs before the event loop, where the application's own
        // guard does not reach.
        QMessageBox::critical(nullptr, QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
    }
    return 1;
}
