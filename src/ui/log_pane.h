#pragma once

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <string>

#include "base/ports.h"

class QPlainTextEdit;

namespace zr80::ui {

// The locale's long time format without its time-zone part.
QString longTimeFormatWithoutZone(const QLocale& locale);

// The line that stamps a log entry: the time in the locale's long format
// without zone, then a colon ("14:05:09:").
QString timeLine(const QTime& time, const QLocale& locale);

// The log memo of the main window as the session's log. Entries that come
// before the memo is attached are kept and shown once it is.
class LogPane : public zr80::InfoLog {
  public:
    void attach(QPlainTextEdit* memo);
    void info(const std::string& message, bool withTime) override;

  private:
    void appendLine(const QString& line);

    QPointer<QPlainTextEdit> memo_;
    QStringList pending_;
};

}  // namespace zr80::ui
