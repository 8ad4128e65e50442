/*
 * Breaks the current time into local calendar fields, read anew on each call, so a date and a time
 * fetched separately can straddle midnight.
 */
#include <ctime>

#include "session/system_clock.h"

namespace zr80 {
namespace {

std::tm localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

std::string format(const char* fmt) {
    const std::tm tm = localNow();
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
    // strftime returns 0 when the text does not fit, giving an empty string.
    return std::string(buf, n);
}

}  // namespace

CivilDate SystemClock::today() {
    const std::tm tm = localNow();
    // tm counts months from 0 and years from 1900: 4 and 124 become 5 and 2024.
    return {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900};
}

std::string SystemClock::dateText() {
    return format("%d.%m.%Y");
}

std::string SystemClock::timeText() {
    return format("%H:%M:%S");
}

CivilTime SystemClock::timeOfDay() {
    const std::tm tm = localNow();
    return {tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace zr80
