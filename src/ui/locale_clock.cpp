/*
 * Reads the system clock anew on each call, as numbers or as text in the system locale, so two
 * calls in a row can fall on different seconds or days.
 */
#include "ui/locale_clock.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include "ui/log_pane.h"

namespace zr80::ui {

zr80::CivilDate LocaleClock::today() {
    const QDate d = QDate::currentDate();
    return {d.day(), d.month(), d.year()};
}

std::string LocaleClock::dateText() {
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

std::string LocaleClock::timeText() {
    const QLocale locale = QLocale::system();
    // A QTime carries no zone, so the format must not ask for one.
    return locale.toString(QTime::currentTime(), longTimeFormatWithoutZone(locale)).toStdString();
}

zr80::CivilTime LocaleClock::timeOfDay() {
    const QTime t = QTime::currentTime();
    return {t.hour(), t.minute(), t.second()};
}

}  // namespace zr80::ui
