// The system clock in local time, read through the test clock when one is set.
#include "platform/clock.h"

#include <ctime>

#include "platform/seams.h"

namespace lt {

LocalTime LocalAt(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalTime local{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday + 1,
                    tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    local.utc = t;
    local.utcOffset = static_cast<int>(tm.tm_gmtoff);
    return local;
}

LocalTime WithInstant(LocalTime time) {
    if (time.utc) return time;
    std::tm tm{};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    tm.tm_isdst = -1;  // whatever the zone says for that day
    time.utc = std::mktime(&tm);
    time.utcOffset = static_cast<int>(tm.tm_gmtoff);
    return time;
}

LocalTime SystemNow() {
    return LocalAt(std::time(nullptr));
}

LocalTime LocalClock::Read() {
    const std::time_t t = source_ ? source_() : std::time(nullptr);
    if (t != seconds_) {
        // localtime_r keeps the zone it read first: read TZ or /etc/localtime again
        // in each new minute, so a change of the system's zone shows without a restart.
        if (t / 60 != zoneMinute_) {
            tzset();
            zoneMinute_ = t / 60;
        }
        local_ = LocalAt(t);
        seconds_ = t;
    }
    return local_;
}

LocalTime Now() {
    const Seams* seams = CurrentSeams();
    if (!seams) return SystemNow();
    if (seams->now) return WithInstant(seams->now());
    return seams->clock ? seams->clock->Read() : SystemNow();
}

}  // namespace lt
