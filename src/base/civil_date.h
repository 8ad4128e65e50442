#pragma once

#include <cstdio>
#include <string>

namespace zr80 {

// A calendar day, as the programming date needs it.
struct CivilDate {
    int day = 1;
    int month = 1;
    int year = 2000;  // four digits; the image keeps the last two
};

// A time of day on the 24-hour clock.
struct CivilTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "16.12.2026": the day as a German reader writes it.
inline std::string germanDateText(CivilDate d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day % 100, d.month % 100, d.year % 10000);
    return buf;
}

// "2026-12-16": the day as file names sort it.
inline std::string isoDateText(CivilDate d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year % 10000, d.month % 100, d.day % 100);
    return buf;
}

// "170059": the time as file names sort it, whatever the system's own form.
inline std::string fileTimeText(CivilTime t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.hour % 100, t.minute % 100, t.second % 100);
    return buf;
}

}  // namespace zr80
