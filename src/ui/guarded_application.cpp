#include "ui/guarded_application.h"

#include <QMessageBox>
#include <exception>

namespace zr80::ui {

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv), reporter_([](const QString& message) {
          QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Fehler"), message);
      }) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QString::fromUtf8(kUnknownErrorText));
    }
    return false;
}

void GuardedApplication::report(const QString& message) noexcept {
    // The report runs its own event loop; what fails in there is caught by
    // notify again. Only a failure of the report itself ends here.
    try {
        if (reporter_) reporter_(message);
    } catch (...) {
        qCritical("%s", qUtf8Printable(message));
    }
}

}  // namespace zr80::ui
