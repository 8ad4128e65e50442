// zr80-config: configures the Master and Slaves of a ZR80 radio I/O system.
#include <QMessageBox>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/help.h"
#include "app/main_program.h"
#include "setup/device_options.h"
#include "ui/guarded_application.h"

#ifdef _WIN32
#include <windows.h>

#include "base/utf8_path.h"
#endif

namespace {

// The help, the version or a mistake, where the user sees it: a window
// program of Windows has no console, so there it is a message box.
void show(const zr80::app::CommandLineAnswer& answer) {
#ifdef _WIN32
    ::MessageBoxW(nullptr, zr80::wideFromUtf8(answer.text).c_str(), L"zr80-config",
                  MB_OK | (answer.error ? MB_ICONERROR : MB_ICONINFORMATION));
#else
    (answer.error ? std::cerr : std::cout) << answer.text;
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
    // The command line comes before the window, so that --help and a
    // mistake need no display.
    std::vector<std::string> args(argv + 1, argv + argc);
    zr80::setup::DeviceOptions options;
    bool serviceMode = false;
    if (const auto answer = zr80::app::answerCommandLine(args, options, serviceMode)) {
        show(*answer);
        return answer->exitStatus;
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
