#include "platform/clock.h"

#include <ctime>

#include "platform/instances.h"

namespace lt {

LocalTime SystemNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday + 1,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

LocalTime Now() {
    const Instances* owner = Instances::current();
    if (owner && owner->seams.now) return owner->seams.now();
    return SystemNow();
}

}  // namespace lt
