#pragma once
// The monthly budget's notices: which thresholds this month's cost has newly passed, and
// the record of those already announced, as the "Notified" setting keeps it.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "history/billing_month.h"
#include "platform/call_history.h"

namespace lt::history {

// The per cents of the budget that are announced, lowest first.
inline constexpr std::array<int, 2> kBudgetThresholds{80, 100};

// The thresholds announced in one month of the bill. Its text is the month and the per
// cents in rising order, "2026-12:80,100"; "2026-12:" when none was.
struct Announced {
    Month month;
    std::set<int> thresholds;
    bool operator==(const Announced&) const = default;
};

// A stored text read back. Nothing when it names no month: then nothing counts as
// announced. Items that are no whole per cent are left out and the others still count,
// so a damaged item never brings a notice back that was shown already.
std::optional<Announced> AnnouncedIn(std::string_view text);
std::string AnnouncedText(const Announced& announced);

struct BudgetStep {
    std::vector<int> passed;  // newly passed, lowest first: announced in this order
    std::string notified;     // the text to keep; the stored one when nothing is new
    bool operator==(const BudgetStep&) const = default;
};

// spentPence: the whole pence of this month's calls so far, the call counting now
// included. A threshold passes when the cost reaches it; a month with nothing spent passes
// none, even of a budget of nothing. No budget announces nothing.
BudgetStep StepOf(std::optional<std::int64_t> budgetPence, std::int64_t spentPence, Month month,
                  std::string_view notified);

struct BudgetNotice {
    QString summary;
    QString body;
    bool operator==(const BudgetNotice&) const = default;
};
BudgetNotice NoticeOf(int threshold, std::int64_t budgetPence, std::int64_t spentPence);

// The whole pence the calls ending in the month added to the total.
LONG AddedIn(const CallStore& store, Month month, int billingDay, std::int64_t* pence);

}  // namespace lt::history
