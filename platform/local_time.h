#pragma once
// A local date and time as the program reads it: day, weekday and hour.

namespace lt {
struct LocalTime {
    int year = 2000;
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int weekday = 1;  // 1 = Sunday ... 7 = Saturday, whatever the locale
    int hour = 0;     // 0..23
    int minute = 0;
    int second = 0;
};
}  // namespace lt
