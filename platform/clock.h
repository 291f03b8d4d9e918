#pragma once
// Local date and time, through a seam that tests can set.
#include <ctime>

#include "platform/local_time.h"

namespace lt {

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

// The current local time (the test clock when one is set), with its instant and offset.
LocalTime Now();
// The system's local time, ignoring any test clock.
LocalTime SystemNow();
// The local time of an instant in the process's time zone.
LocalTime LocalAt(std::time_t t);
// The time with its instant and offset: a time given by its local fields alone is read
// as a local time of the process's time zone.
LocalTime WithInstant(LocalTime time);
}  // namespace lt
