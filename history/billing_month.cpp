// Month arithmetic on local dates, without a time zone: the rows carry their offsets.
#include "history/billing_month.h"

#include <charconv>
#include <cstdio>

namespace lt::history {
namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back
// (H. Hinnant's days_from_civil and civil_from_days).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from 1 March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2 ? 1 : 0;
    // An era is 400 years. Division truncates towards zero, so 399 is taken off a negative year
    // first: year -1 falls in era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0. For 15 January the month index is 10: (153 * 10 + 2) /
    // 5 = 306 days before January, plus 14, gives 320.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days separate 1 March of year 0 from 1970-01-01, which
    // therefore comes out as 0.
    return era * 146097 + doe - 719468;
}

struct Date {
    std::int64_t year;
    int month;
    int day;
};

Date CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last term matters on day 146096, the
    // era's closing 29 February: it gives 145999 / 365 = 399, where 146000 would give year 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Rounds down, also below zero: the second before 1970 is -1 and must fall on day -1, which leaves
// 86399 as its time of day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

}  // namespace

int UsableBillingDay(int day) {
    // Every month has a day 28, so a month of the bill can start on the usable day in February
    // too.
    return day >= kFirstBillingDay && day <= kLastBillingDay ? day : kFirstBillingDay;
}

std::int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
    return DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

LocalDateTime DateTimeOf(std::int64_t local) {
    const std::int64_t days = FloorDiv(local, kSecondsPerDay);
    const Date date = CivilFromDays(days);
    const auto second = static_cast<int>(local - days * kSecondsPerDay);
    return {static_cast<int>(date.year),
            date.month,
            date.day,
            second / 3600,
            second / 60 % 60,
            second % 60};
}

// With the billing day 15, 14 January 2026 belongs to 2025-12 and 15 January to 2026-01.
Month MonthOf(std::int64_t local, int billingDay) {
    const Date date = CivilFromDays(FloorDiv(local, kSecondsPerDay));
    const Month calendar{static_cast<int>(date.year), date.month};
    // Before the billing day the month that began in the calendar month before runs on.
    return date.day >= UsableBillingDay(billingDay) ? calendar : Previous(calendar);
}

// The end is the next month's first second and lies outside the span, so neighbouring months
// neither overlap nor leave a gap.
LocalSpan SpanOf(Month month, int billingDay) {
    const int day = UsableBillingDay(billingDay);
    const Month next = Next(month);
    return {LocalSeconds(month.year, month.month, day), LocalSeconds(next.year, next.month, day)};
}

Month Next(Month month) {
    return month.month == 12 ? Month{month.year + 1, 1} : Month{month.year, month.month + 1};
}

Month Previous(Month month) {
    return month.month == 1 ? Month{month.year - 1, 12} : Month{month.year, month.month - 1};
}

std::string MonthText(Month month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", month.year, month.month);
    return text;
}

std::optional<Month> MonthNamed(std::string_view text) {
    if (text.size() != 7 || text[4] != '-') return std::nullopt;
    // With the digits checked here, the from_chars results need no check: two or four digits fit
    // an int. A sign or a space is refused as well.
    for (std::size_t i : {0, 1, 2, 3, 5, 6})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    Month m;
    std::from_chars(text.data(), text.data() + 4, m.year);
    std::from_chars(text.data() + 5, text.data() + 7, m.month);
    if (m.month < 1 || m.month > 12) return std::nullopt;
    return m;
}

LONG FiguresOf(const CallStore& store, Month last, int count, int billingDay,
               std::vector<MonthFigures>* figures) {
    figures->clear();
    Month month = last;
    // Goes back count - 1 months, then forward: 3 months up to 2026-02 start at 2025-12.
    for (int i = 1; i < count; ++i) month = Previous(month);
    for (int i = 0; i < count; ++i, month = Next(month)) {
        MonthFigures f{month, {}};
        // A failed read ends the work and leaves the earlier months in figures, so the list is
        // complete only on ERROR_SUCCESS.
        if (const LONG status = store.TotalsIn(SpanOf(month, billingDay), &f.totals);
            status != ERROR_SUCCESS)
            return status;
        figures->push_back(f);
    }
    return ERROR_SUCCESS;
}

std::vector<std::int64_t> PenceByDay(const std::vector<Call>& calls, LocalSpan span) {
    const std::int64_t days = span.to > span.from ? (span.to - span.from) / kSecondsPerDay : 0;
    std::vector<std::int64_t> pence(static_cast<std::size_t>(days), 0);
    for (const Call& c : calls) {
        if (c.ending != Ending::Closed || c.EndLocal() < span.from || c.EndLocal() >= span.to)
            continue;
        // Local seconds have no clock changes in them, so dividing by a day's length gives the
        // day's index. The span should be whole days, as SpanOf makes it.
        pence[static_cast<std::size_t>((c.EndLocal() - span.from) / kSecondsPerDay)] +=
            c.addedPence;
    }
    return pence;
}

}  // namespace lt::history
