// The day and hour tables, read with the texts the classifier writes and with
// texts it never writes.
#include "meter/tariff_bands.h"

#include <gtest/gtest.h>

namespace {

using lt::meter::BandByHour;
using lt::meter::DayByNumber;

// Asks both lookups for each number they know and then for near misses. A miss is an empty
// optional, so has_value() is asserted before a result is dereferenced.
TEST(TariffBands, EveryHourHasItsBand) {
    for (int hour = 0; hour < 24; ++hour) {
        const auto band = BandByHour(QString::number(hour));
        ASSERT_TRUE(band.has_value()) << hour;
        // Both ends belong to the peak: 7 is Off-Peak, 8 and 17 are Peak, 18 is Off-Peak.
        EXPECT_EQ(*band, hour >= 8 && hour <= 17 ? "Peak" : "Off-Peak") << hour;
    }
}

TEST(TariffBands, EveryDayHasItsNameAndClass) {
    const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                           "Thursday", "Friday", "Saturday"};
    for (int day = 1; day <= 7; ++day) {
        const auto row = DayByNumber(QString::number(day));
        ASSERT_TRUE(row.has_value()) << day;
        EXPECT_EQ(row->name, names[day - 1]);
        // The week counts from Sunday as 1, so the weekend is its two ends.
        EXPECT_EQ(row->dayClass, day == 1 || day == 7 ? "Weekend" : "WeekDay");
    }
}

TEST(TariffBands, OnlyTheExactNumberTextsAreFound) {
    // The last text is a full-width digit, which a Unicode-aware number parser could take for 1.
    for (const char* text : {"", "24", "99", "-1", "08", "00", "+8", " 8", "8 ", "8.0", "a", "１"})
        EXPECT_FALSE(BandByHour(QString::fromUtf8(text)).has_value()) << text;
    for (const char* text : {"", "0", "8", "01", "+1", " 1", "1 ", "11", "x"})
        EXPECT_FALSE(DayByNumber(QString::fromUtf8(text)).has_value()) << text;
}

}  // namespace
