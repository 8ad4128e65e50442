// zr80-config: configures the Master and Slaves of a ZR80 radio I/O system.
#include <QMessageBox>
#include <exception>

#include "session/session.h"
#include "ui/guarded_application.h"
#include "ui/icons.h"
#include "ui/locale_clock.h"
#include "ui/log_pane.h"
#include "ui/main_window.h"
#include "ui/message_box_dialogs.h"
#include "ui/translations.h"

int main(int argc, char* argv[]) {
    zr80::ui::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zr80-config"));
    QApplication::setWindowIcon(zr80::ui::makeAppIcon());
    const bool german = zr80::ui::installGermanTranslations(app);
    try {
        zr80::ui::LogPane log;
        zr80::ui::MessageBoxDialogs dialogs;
        zr80::ui::LocaleClock clock;
        zr80::Session session(log, dialogs, clock);
        zr80::ui::TFZR80 window(session, log);
        dialogs.setParentWidget(&window);
        window.startUp();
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
