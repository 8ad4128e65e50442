#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session/session.h"
#include "session/state_files.h"
#include "setup/device_options.h"
#include "ui/locale_clock.h"
#include "ui/log_pane.h"
#include "ui/main_window.h"
#include "ui/message_box_dialogs.h"

class QApplication;

namespace zr80::app {

// Name, icon and Qt's German texts of the application; false when the
// translations are missing (MainProgram::start then says so in the log).
bool prepareApplication(QApplication& app);

// What zr80-config builds before its event loop: the ports, the bus the
// device options choose, the session and the main window, wired as the
// program runs them. Throws what the set-up throws.
class MainProgram {
  public:
    // `dialogs` asks the operator the session's questions; without it the
    // program's own message boxes and file dialogs do. It must outlive the
    // program.
    MainProgram(const setup::DeviceOptions& options, bool serviceMode,
                ui::MessageBoxDialogs* dialogs = nullptr);
    MainProgram(const MainProgram&) = delete;
    MainProgram& operator=(const MainProgram&) = delete;

    // The window's start-up (the default system or start.ini, the device
    // search), the notes of the set-up in the log, then the window shows.
    void start(bool germanTranslations);

    Session& session() { return session_; }
    ui::TFZR80& window() { return *window_; }

  private:
    ui::LogPane log_;
    std::string stateDir_;
    // The session's log: the pane, and the log file beside it.
    FileLog fileLog_;
    ui::MessageBoxDialogs ownDialogs_;
    ui::MessageBoxDialogs& dialogs_;
    ui::LocaleClock clock_;
    std::vector<std::string> warnings_;
    setup::DeviceSetup device_;
    // While a device is written the desktop session does not suspend.
    // The system's own lock where it has one (Windows), else logind's
    // (window_suspend_inhibitor.h).
    std::unique_ptr<SuspendInhibitor> suspendInhibitor_;
    Session session_;
    // Built last and gone first: it shows the session and writes to the log.
    std::unique_ptr<ui::TFZR80> window_;
};

}  // namespace zr80::app
