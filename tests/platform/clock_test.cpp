// The local clock: a change of the system's time zone shows within a minute, without
// a restart.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Sets TZ for one scope and puts the program's own back afterwards.
class ZoneSetting {
  public:
    ZoneSetting() {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
    }
    ~ZoneSetting() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneSetting(const ZoneSetting&) = delete;
    ZoneSetting& operator=(const ZoneSetting&) = delete;

    static void Set(const char* tz) { setenv("TZ", tz, 1); }

  private:
    std::optional<std::string> saved_;
};

std::time_t seconds;  // what the clock under test reads as the system's time

struct ZoneCase {
    const char* from;
    const char* to;
    int hourBefore;
    int hourAfter, minuteAfter;  // one second later, in the next minute
};

TEST(LocalClock, FollowsAChangeOfTimeZoneInTheNextMinute) {
    // POSIX zone texts, so no time-zone database is needed: "BBB-3" is three hours east.
    const ZoneCase cases[] = {
        {"AAA0", "BBB-3", 10, 13, 1},
        {"BBB-3", "AAA0", 13, 10, 1},
        {"CCC5", "DDD-5:30", 5, 15, 31},
    };
    const ZoneSetting zone;
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        ZoneSetting::Set(c.from);
        seconds = 1797847259;  // Monday 21 December 2026, 10:00:59 UTC
        lt::LocalClock clock([] { return seconds; });
        EXPECT_EQ(clock.Read().hour, c.hourBefore);
        ZoneSetting::Set(c.to);
        ++seconds;
        const lt::LocalTime after = clock.Read();
        EXPECT_EQ(after.hour, c.hourAfter);
        EXPECT_EQ(after.minute, c.minuteAfter);
        EXPECT_EQ(after.second, 0);
    }
}

}  // namespace
