#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <utility>

namespace zr80::ui {

// The application object. An exception that escapes an event handler is
// shown to the operator and the event counts as not handled; the program
// goes on.
class GuardedApplication : public QApplication {
    Q_OBJECT

  public:
    // Tells the operator about an exception; the default shows a critical
    // message box.
    using ErrorReporter = std::function<void(const QString& message)>;

    GuardedApplication(int& argc, char** argv);

    void setErrorReporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    void report(const QString& message) noexcept;

    ErrorReporter reporter_;
};

// Text shown for an exception that is no std::exception.
inline constexpr const char* kUnknownErrorText = "Unbekannter Fehler";

}  // namespace zr80::ui
