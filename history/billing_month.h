#pragma once
// Months of the call history: a month holds the calls that ended in it, in the local
// time they were recorded in, and a billing day shifts where each month starts.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/call_history.h"

namespace lt::history {

inline constexpr int kFirstBillingDay = 1;
inline constexpr int kLastBillingDay = 28;

// A month of the bill, named by the calendar month it starts in: with the billing day 15,
// "2026-01" runs from 15 January 00:00 to 15 February 00:00, local time.
struct Month {
    int year = 2000;
    int month = 1;  // 1..12
    auto operator<=>(const Month&) const = default;
};

// The billing day a setting gives: 1 to 28, anything else counts as 1.
int UsableBillingDay(int day);

// Seconds since 1970-01-01 00:00 of local time, as Call::EndLocal counts them.
std::int64_t LocalSeconds(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0);

// A moment of local time (as Call::EndLocal counts it) as a date and a time of day.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
LocalDateTime DateTimeOf(std::int64_t local);

// The month a moment of local time falls in.
Month MonthOf(std::int64_t local, int billingDay);
// The local time a month runs over.
LocalSpan SpanOf(Month month, int billingDay);
Month Next(Month month);
Month Previous(Month month);

// "2026-01".
std::string MonthText(Month month);
// The month of a text in exactly that form.
std::optional<Month> MonthNamed(std::string_view text);

struct MonthFigures {
    Month month;
    Totals totals;
    bool operator==(const MonthFigures&) const = default;
};

// The figures of count months up to and including last, oldest first, worked out from
// the rows as they stand.
LONG FiguresOf(const CallStore& store, Month last, int count, int billingDay,
               std::vector<MonthFigures>* figures);

// The whole pence added to the total on each day of span, by the local day a call ended
// on, the span's first day first. A call the program ended added nothing.
std::vector<std::int64_t> PenceByDay(const std::vector<Call>& calls, LocalSpan span);

}  // namespace lt::history
