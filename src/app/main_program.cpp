#include "app/main_program.h"

#include <QApplication>

#include "app/window_suspend_inhibitor.h"
#include "session/device_backup.h"
#include "session/support_bundle.h"
#include "ui/icons.h"
#include "ui/translations.h"

namespace zr80::app {

bool prepareApplication(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("zr80-config"));
    // Lets the desktop match the window with zr80-config.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("zr80-config"));
    QApplication::setWindowIcon(ui::makeAppIcon());
    return ui::installGermanTranslations(app);
}

MainProgram::MainProgram(const setup::DeviceOptions& options, bool serviceMode,
                         ui::MessageBoxDialogs* dialogs)
    : stateDir_(stateDirectoryFromEnvironment()),
      fileLog_(log_, stateDir_),
      dialogs_(dialogs ? *dialogs : ownDialogs_),
      // What comes up later (an emulated device that cannot store its state)
      // joins the set-up's notes in the log.
      device_(setup::makeDeviceSetup(
          options, warnings_, [this](const std::string& w) { log_.info("Hinweis: " + w, false); })),
      session_(fileLog_, dialogs_, clock_, device_.bus.get()) {
    // Copies of what is replaced in a device go to the user's data folder.
    session_.setBackupDirectory(backupDirectoryFromEnvironment());
    suspendInhibitor_ = windowSuspendInhibitor();
    session_.setSuspendInhibitor(suspendInhibitor_.get());
    // The reports of this run are kept for a support bundle.
    device_.keepTraces(stateDir_, [this](const std::string& why) {
        log_.info("!!! Die Übertragungen werden nicht aufbewahrt: " + why, true);
    });
    setup::attachTrace(device_, session_,
                       [this](const std::string& why) { log_.info("!!! " + why, true); });
    window_ = std::make_unique<ui::TFZR80>(session_, log_);
    // The connection check's report goes into a support bundle.
    window_->setSupportBundle(
        {"zr80-config", setup::hidLibraryVersion(), stateDir_, homeDirectoryFromEnvironment()},
        [this] { return connectionReportText(session_); });
    dialogs_.setParentWidget(window_.get());
    window_->setServiceMode(serviceMode);
}

void MainProgram::start(bool germanTranslations) {
    window_->startUp();
    for (const std::string& w : warnings_)
        log_.info("Hinweis: " + w, false);
    if (!device_.stateRefusal.empty())
        log_.info("!!! " + device_.stateRefusal +
                      " - das emulierte Gerät läuft ohne diesen Zustand, die Dateien bleiben "
                      "unverändert !!!",
                  true);
    if (!germanTranslations)
        log_.info("Qt-Übersetzungen (qtbase_de.qm) nicht gefunden in " +
                      ui::qtTranslationsPath().toStdString() +
                      ": Standarddialoge erscheinen englisch",
                  false);
    window_->show();
}

}  // namespace zr80::app
