#pragma once
// A local date and time as the program reads it: day, weekday and hour, and the instant.
#include <cstdint>
#include <optional>

namespace lt {
struct LocalTime {
    LocalTime() = default;
    // A time given by its local fields alone.
    constexpr LocalTime(int year, int month, int day, int weekday, int hour, int minute, int second)
        : year(year),
          month(month),
          day(day),
          weekday(weekday),
          hour(hour),
          minute(minute),
          second(second) {}

    int year = 2000;
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int weekday = 1;  // 1 = Sunday ... 7 = Saturday, whatever the locale
    int hour = 0;     // 0..23
    int minute = 0;
    int second = 0;
    // The same moment in seconds since 1970-01-01 00:00 UTC, and how far the local time
    // was ahead of UTC then, in seconds (negative west of Greenwich). A time given by its
    // local fields alone leaves utc unset; Now() always sets both.
    std::optional<std::int64_t> utc;
    int utcOffset = 0;
};
}  // namespace lt
