// Months of the call history: the month a call ended in, with billing days, across year
// ends, changes of the clocks and calls that run past midnight at a month's end.
#include "history/billing_month.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hive.h"
#include "tests/support/zone_setting.h"

namespace lt::history {
void PrintTo(const Month& m, std::ostream* os) {
    *os << MonthText(m);
}
}  // namespace lt::history

namespace {

using lt::history::Call;
using lt::history::CallStore;
using lt::history::LocalSeconds;
using lt::history::Month;
using lt::history::MonthFigures;
using lt::history::MonthOf;
using lt::history::SpanOf;
using lt::history::Totals;

struct MonthCase {
    const char* why;
    int year, month, day, hour, minute, second;  // local
    int billingDay;
    Month expected;
};

TEST(BillingMonth, ACallBelongsToTheMonthItEndedIn) {
    const MonthCase cases[] = {
        {"the last second of a year", 2026, 12, 31, 23, 59, 59, 1, {2026, 12}},
        {"the first second of the next", 2027, 1, 1, 0, 0, 0, 1, {2027, 1}},
        {"before the billing day, the month that began last year",
         2027,
         1,
         14,
         23,
         59,
         59,
         15,
         {2026, 12}},
        {"on the billing day, a new month", 2027, 1, 15, 0, 0, 0, 15, {2027, 1}},
        {"the billing day of December", 2026, 12, 15, 0, 0, 0, 15, {2026, 12}},
        {"the day before it", 2026, 12, 14, 12, 0, 0, 15, {2026, 11}},
        {"the latest billing day in a short February", 2027, 2, 28, 0, 0, 0, 28, {2027, 2}},
        {"the day before it", 2027, 2, 27, 23, 59, 59, 28, {2027, 1}},
        {"a leap day after the billing day", 2028, 2, 29, 8, 0, 0, 28, {2028, 2}},
        {"the first of March with billing day 28", 2027, 3, 1, 0, 0, 0, 28, {2027, 2}},
        {"no billing day given counts as the 1st", 2027, 3, 1, 0, 0, 0, 0, {2027, 3}},
        {"a day past 28 counts as the 1st", 2027, 3, 1, 0, 0, 0, 29, {2027, 3}},
        {"before 1970", 1969, 12, 31, 23, 59, 59, 1, {1969, 12}},
    };
    for (const MonthCase& c : cases) {
        SCOPED_TRACE(c.why);
        const std::int64_t local = LocalSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(MonthOf(local, c.billingDay), c.expected);
    }
}

TEST(BillingMonth, EveryMomentIsInTheSpanOfItsMonthAndNoOther) {
    // Each hour of three years that hold a leap year, for every billing day.
    const std::int64_t from = LocalSeconds(2026, 11, 1);
    const std::int64_t to = LocalSeconds(2029, 2, 1);
    for (int billingDay = 1; billingDay <= 28; ++billingDay) {
        SCOPED_TRACE(billingDay);
        for (std::int64_t t = from; t < to; t += 3599) {
            const Month m = MonthOf(t, billingDay);
            const lt::history::LocalSpan span = SpanOf(m, billingDay);
            ASSERT_LE(span.from, t) << MonthText(m);
            ASSERT_LT(t, span.to) << MonthText(m);
            ASSERT_EQ(SpanOf(lt::history::Next(m), billingDay).from, span.to);
        }
    }
}

struct ZoneCase {
    const char* why;
    std::time_t endUtc;
    int billingDay;
    Month expected;
};

TEST(BillingMonth, MonthsFollowTheLocalTimeOfTheEndAcrossChangesOfTheClocks) {
    const ZoneCase cases[] = {
        // Summer time: 1 June 2026, 00:30 BST is still 31 May in UTC.
        {"just after midnight in summer time", 1780270200, 1, {2026, 6}},
        {"the last second of May in summer time", 1780268399, 1, {2026, 5}},
        // The clocks go back on 25 October 2026, the billing day: the month starts at
        // midnight BST, an hour before midnight in UTC.
        {"the first second of the billing day, in summer time", 1792882800, 25, {2026, 10}},
        {"the last second of the day before", 1792882799, 25, {2026, 9}},
        {"after the clocks went back that night", 1792893600, 25, {2026, 10}},
        // The clocks go forward on 28 March 2027, the billing day, at 01:00 GMT.
        {"just before midnight GMT", 1806191999, 28, {2027, 2}},
        {"after the clocks went forward", 1806197400, 28, {2027, 3}},
        // Winter: local time is UTC.
        {"the last second of a year", 1798761599, 1, {2026, 12}},
        {"the first of the next", 1798761600, 1, {2027, 1}},
    };
    for (const char* zone : {"Europe/London", "GMT0BST,M3.5.0/1,M10.5.0"}) {
        const lt::test::ZoneSetting setting(zone);
        for (const ZoneCase& c : cases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.why);
            // The end as the clock gives it, and as a row keeps it.
            const lt::LocalTime end = lt::LocalAt(c.endUtc);
            Call row;
            row.endUtc = *end.utc;
            row.endOffset = end.utcOffset;
            EXPECT_EQ(MonthOf(row.EndLocal(), c.billingDay), c.expected);
            EXPECT_EQ(row.EndLocal(),
                      LocalSeconds(end.year, end.month, end.day, end.hour, end.minute, end.second));
        }
    }
}

class MonthFiguresTest : public testing::Test {
  protected:
    ~MonthFiguresTest() override { lt::CloseHive(); }

    static void Record(std::int64_t startLocal, std::int64_t endLocal, int offset, double pence) {
        Call c;
        c.startUtc = startLocal - offset;
        c.startOffset = offset;
        c.endUtc = endLocal - offset;
        c.endOffset = offset;
        c.seconds = endLocal - startLocal;
        c.callType = "WeekDay-Peak";
        c.cost = pence;
        c.addedPence = static_cast<std::int64_t>(pence);
        ASSERT_EQ(CallStore().Record(&c), ERROR_SUCCESS);
    }
};

TEST_F(MonthFiguresTest, ACallOverMidnightAtAMonthsEndCountsInTheMonthItEndedIn) {
    // 31 January 23:50 to 1 February 00:10, an hour east of UTC: in UTC it is all January.
    Record(LocalSeconds(2027, 1, 31, 23, 50), LocalSeconds(2027, 2, 1, 0, 10), 3600, 80);
    Record(LocalSeconds(2027, 1, 10, 9, 0), LocalSeconds(2027, 1, 10, 9, 1), 3600, 4);
    std::vector<MonthFigures> figures;
    ASSERT_EQ(lt::history::FiguresOf(CallStore(), {2027, 2}, 3, 1, &figures), ERROR_SUCCESS);
    EXPECT_EQ(figures, (std::vector<MonthFigures>{{{2026, 12}, Totals{}},
                                                  {{2027, 1}, Totals{1, 4, 0, 0, 0}},
                                                  {{2027, 2}, Totals{1, 80, 0, 0, 0}}}));

    // A new billing day regroups the months from the same rows.
    ASSERT_EQ(lt::history::FiguresOf(CallStore(), {2027, 1}, 2, 11, &figures), ERROR_SUCCESS);
    EXPECT_EQ(figures, (std::vector<MonthFigures>{{{2026, 12}, Totals{1, 4, 0, 0, 0}},
                                                  {{2027, 1}, Totals{1, 80, 0, 0, 0}}}));
}

TEST(BillingMonth, EachDayHoldsThePenceAddedByTheCallsThatEndedOnIt) {
    // Billing day 30 falls past the shortest months, so it counts as the 1st: January's 31 days.
    const lt::history::LocalSpan january = SpanOf({2027, 1}, 30);
    const auto call = [](lt::history::Ending ending, int day, int hour, int minute, int second,
                         std::int64_t pence, int offset = 0) {
        Call c;
        c.ending = ending;
        c.endOffset = offset;
        c.endUtc = LocalSeconds(2027, 1, 1) + (day - 1) * 86400 + hour * 3600 + minute * 60 +
                   second - offset;
        c.startUtc = c.endUtc - 60;
        c.cost = static_cast<double>(pence);
        c.addedPence = ending == lt::history::Ending::Closed ? pence : 0;
        return c;
    };
    using lt::history::Ending;
    const std::vector<Call> calls{
        call(Ending::Closed, 0, 23, 59, 59, 1000),  // the last second of December
        call(Ending::Closed, 1, 0, 0, 0, 1),        // the first of January
        call(Ending::Closed, 1, 23, 59, 59, 2),
        call(Ending::Closed, 2, 0, 30, 0, 4, 3600),   // 00:30 local, still the 1st in UTC
        call(Ending::ProgramEnded, 2, 12, 0, 0, 70),  // never added
        call(Ending::Clear, 3, 9, 0, 0, 0),
        call(Ending::Closed, 31, 23, 59, 59, 8),
        call(Ending::Closed, 32, 0, 0, 0, 2000),  // the first of February
    };
    std::vector<std::int64_t> expected(31, 0);
    expected[0] = 3;
    expected[1] = 4;
    expected[30] = 8;
    EXPECT_EQ(lt::history::PenceByDay(calls, january), expected);
    // February, with 28 days, from the same rows.
    EXPECT_EQ(lt::history::PenceByDay(calls, SpanOf({2027, 2}, 1)).size(), 28u);
}

TEST(BillingMonth, MonthTextsAreYearDashMonth) {
    EXPECT_EQ(lt::history::MonthText({2027, 1}), "2027-01");
    EXPECT_EQ(lt::history::MonthNamed("2027-01"), (Month{2027, 1}));
    EXPECT_EQ(lt::history::MonthNamed("1999-12"), (Month{1999, 12}));
    for (const char* bad : {"2027-13", "2027-00", "2027-1", "27-01", "2027/01", "2027-01-01", "",
                            "20x7-01", "2027-+1"})
        EXPECT_EQ(lt::history::MonthNamed(bad), std::nullopt) << bad;
}

}  // namespace
