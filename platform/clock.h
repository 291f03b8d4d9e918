#pragma once
// Local date and time, through a seam that tests can set.
#include <ctime>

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

// The system's local time, worked out once per second: the classifier reads the
// clock twice on every tick.
class LocalClock {
  public:
    // source: the seconds since the epoch to convert; the system's when null.
    explicit LocalClock(std::time_t (*source)() = nullptr) : source_(source) {}
    LocalTime Read();

  private:
    std::time_t (*source_)();
    std::time_t seconds_ = -1;
    std::time_t zoneMinute_ = -1;  // the minute the time zone was last read in
    LocalTime local_;
};

// The current local time (the test clock when one is set).
LocalTime Now();
// The system's local time, ignoring any test clock.
LocalTime SystemNow();
}  // namespace lt
