// The local clock: a change of the system's time zone shows within a minute, without
// a restart, and every reading carries its instant and the zone's offset then.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "platform/seams.h"
#include "tests/support/zone_setting.h"

namespace {

using lt::test::ZoneSetting;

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

struct InstantCase {
    std::time_t utc;
    int day, hour, minute, second;  // local, in March or October 2026
    int offset;                     // seconds ahead of UTC
};

TEST(LocalClock, EveryReadingCarriesItsInstantAndTheOffsetOfThatMoment) {
    // The last second before each change of the clocks in the United Kingdom, and the
    // first after it: from GMT to BST and back.
    const InstantCase cases[] = {
        {1774745999, 29, 0, 59, 59, 0},     // 29 March 2026, 00:59:59 GMT
        {1774746000, 29, 2, 0, 0, 3600},    // one second later: 02:00:00 BST
        {1792889999, 25, 1, 59, 59, 3600},  // 25 October 2026, 01:59:59 BST
        {1792890000, 25, 1, 0, 0, 0},       // one second later: 01:00:00 GMT
    };
    // The rule as a POSIX zone text, and the time-zone database's own.
    for (const char* zone : {"GMT0BST,M3.5.0/1,M10.5.0", "Europe/London"}) {
        const ZoneSetting setting(zone);
        for (const InstantCase& c : cases) {
            SCOPED_TRACE(std::string(zone) + " at " + std::to_string(c.utc));
            const lt::LocalTime t = lt::LocalAt(c.utc);
            EXPECT_EQ(t.utc, c.utc);
            EXPECT_EQ(t.utcOffset, c.offset);
            EXPECT_EQ(t.day, c.day);
            EXPECT_EQ(t.hour, c.hour);
            EXPECT_EQ(t.minute, c.minute);
            EXPECT_EQ(t.second, c.second);
            // The clock gives the same as a conversion of its own.
            seconds = c.utc;
            lt::LocalClock clock([] { return seconds; });
            const lt::LocalTime read = clock.Read();
            EXPECT_EQ(read.utc, c.utc);
            EXPECT_EQ(read.utcOffset, c.offset);
        }
    }
}

// 1 July 2026, 10:00 local, a Wednesday; with an instant when one is given.
lt::LocalTime JulyAtTen(std::optional<std::time_t> utc = std::nullopt, int offset = 0) {
    lt::LocalTime t{2026, 7, 1, 4, 10, 0, 0};
    t.utc = utc;
    t.utcOffset = offset;
    return t;
}

struct FieldsCase {
    const char* zone;
    lt::LocalTime fields;
    std::time_t utc;
    int offset;
};

TEST(LocalClock, ATestClockOfLocalFieldsAloneIsReadInTheProcesssZone) {
    const FieldsCase cases[] = {
        // Summer time in London; five hours behind UTC in "CCC5".
        {"Europe/London", JulyAtTen(), 1782896400, 3600},
        {"CCC5", JulyAtTen(), 1782918000, -5 * 3600},
        // A clock that gives its instant is taken at its word, whatever the zone.
        {"CCC5", JulyAtTen(1782918000, -5 * 3600), 1782918000, -5 * 3600},
        {"Europe/London", JulyAtTen(1782918000, -5 * 3600), 1782918000, -5 * 3600},
    };
    lt::Seams seams;
    lt::LocalTime shown;
    seams.now = [&shown] { return shown; };
    lt::SetCurrentSeams(&seams);
    for (const FieldsCase& c : cases) {
        SCOPED_TRACE(c.zone);
        const ZoneSetting setting(c.zone);
        shown = c.fields;
        const lt::LocalTime now = lt::Now();
        EXPECT_EQ(now.utc, c.utc);
        EXPECT_EQ(now.utcOffset, c.offset);
        EXPECT_EQ(now.hour, 10) << "the local fields stay as the clock gave them";
    }
    lt::SetCurrentSeams(nullptr);
}
