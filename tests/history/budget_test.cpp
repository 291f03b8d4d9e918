// The budget's thresholds: each announced once in a month of the bill, afresh in the
// next, none without a budget, whatever the record of the notices shown holds.
#include "history/budget.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace lt::history {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// BudgetStep. A step that announces nothing prints as: passed, notified "".
void PrintTo(const BudgetStep& s, std::ostream* os) {
    *os << "passed";
    for (const int n : s.passed) *os << " " << n;
    *os << ", notified \"" << s.notified << "\"";
}
}  // namespace lt::history

namespace {

using lt::history::BudgetNotice;
using lt::history::BudgetStep;

struct Date {
    int year, month, day;
};

// One call of StepOf: notified is the record before the step, expected.notified the record after
// it. Money is in whole pence, so a budget of 200 is £2.00 and its 80 % is 160. Rows that leave
// out the last two fields fall in the month 2026-12.
struct StepCase {
    const char* why;
    // No budget and a budget of 0 differ: without one, 5000 pence announce nothing and even an old
    // month's record stays, while with 0 the first penny passes both thresholds.
    std::optional<std::int64_t> budget;
    std::int64_t spent;
    const char* notified;
    BudgetStep expected;
    Date today = {2026, 12, 21};
    int billingDay = 1;
};

TEST(Budget, EachThresholdIsAnnouncedOnceAMonth) {
    // A threshold counts once it is reached: 159 of 200 is 79.5 % and passes nothing, 160 passes
    // 80. With a budget of 0 and nothing spent, 0 also reaches 0, yet nothing may be announced, so
    // that case needs a rule of its own.
    const StepCase cases[] = {
        {"below 80 %", 200, 159, "", {{}, ""}},
        {"exactly 80 %", 200, 160, "", {{80}, "2026-12:80"}},
        {"past 80 %, announced already", 200, 199, "2026-12:80", {{}, "2026-12:80"}},
        {"then 100 %", 200, 200, "2026-12:80", {{100}, "2026-12:80,100"}},
        {"both at once, 80 first", 200, 250, "", {{80, 100}, "2026-12:80,100"}},
        {"both announced, spending on", 200, 900, "2026-12:80,100", {{}, "2026-12:80,100"}},
        {"a new month starts afresh", 200, 170, "2026-11:80,100", {{80}, "2026-12:80"}},
        {"a record of a later month is of no use either",
         200,
         170,
         "2027-01:80",
         {{80}, "2026-12:80"}},
        {"no budget announces nothing and keeps the record",
         std::nullopt,
         5000,
         "2026-11:80",
         {{}, "2026-11:80"}},
        {"a budget of nothing, nothing spent", 0, 0, "", {{}, ""}},
        {"a budget of nothing, a penny spent", 0, 1, "", {{80, 100}, "2026-12:80,100"}},
        {"a budget of a penny", 1, 1, "", {{80, 100}, "2026-12:80,100"}},
        {"an unusable record counts as nothing announced",
         200,
         170,
         "rubbish",
         {{80}, "2026-12:80"}},
        {"a record without its month", 200, 170, ":80,100", {{80}, "2026-12:80"}},
        {"a record of no real month", 200, 170, "2026-13:80", {{80}, "2026-12:80"}},
        {"a damaged item leaves the others counted",
         200,
         170,
         "2026-12:80,x",
         {{}, "2026-12:80,x"}},
        {"and goes when the record is written again",
         200,
         200,
         "2026-12:x,80",
         {{100}, "2026-12:80,100"}},
        {"a per cent of another version is kept", 200, 170, "2026-12:90", {{80}, "2026-12:80,90"}},
        {"before the billing day the month of last year runs on",
         200,
         170,
         "2026-12:80",
         {{}, "2026-12:80"},
         {2027, 1, 10},
         15},
        {"the same day with the 1st as billing day is a new month",
         200,
         170,
         "2026-12:80",
         {{80}, "2027-01:80"},
         {2027, 1, 10},
         1},
        {"on the billing day a new month",
         200,
         170,
         "2026-12:80",
         {{80}, "2027-01:80"},
         {2027, 1, 15},
         15},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.why);
        const std::int64_t local =
            lt::history::LocalSeconds(c.today.year, c.today.month, c.today.day, 12);
        // 10 January 2027 gives 2026-12 with billing day 15, so the record still counts, but
        // 2027-01 with billing day 1, so 80 is announced again.
        const lt::history::Month month = lt::history::MonthOf(local, c.billingDay);
        // The record is compared too. It stays as it was, damage included, while nothing new is
        // passed ("2026-12:80,x"); a newly passed threshold rewrites it in ascending order without
        // the damaged item.
        EXPECT_EQ(lt::history::StepOf(c.budget, c.spent, month, c.notified), c.expected);
    }
}

TEST(Budget, ANoticeSaysTheShareTheBudgetAndTheCostSoFar) {
    // The text names the threshold, not the share really spent: 3 of 2 pence still reads "all of".
    // 80 % of 123456 is 98764.8, so 98765 is the first whole penny that reaches it.
    const struct {
        int threshold;
        std::int64_t budget, spent;
        const char* body;
    } cases[] = {
        {80, 200, 161, "This month's calls have cost 80 % of your budget of £2.00 (£1.61 so far)."},
        {100, 2, 3, "This month's calls have cost all of your budget of £0.02 (£0.03 so far)."},
        {80, 123456, 98765,
         "This month's calls have cost 80 % of your budget of £1234.56 (£987.65 so far)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(lt::history::NoticeOf(c.threshold, c.budget, c.spent),
                  (BudgetNotice{"Linetick budget", QString::fromUtf8(c.body)}));
    }
}

}  // namespace
