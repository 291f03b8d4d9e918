// The budget's thresholds against the month's cost, and the record of those announced.
#include "history/budget.h"

#include <charconv>

namespace lt::history {
namespace {

constexpr int kLargestPerCent = 999;

// A whole per cent as the record writes it: 1 to 999, no leading zero.
std::optional<int> PerCent(std::string_view item) {
    // Refusing a leading zero also refuses "0" itself.
    if (item.empty() || item.size() > 3 || item.front() == '0') return std::nullopt;
    int n = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), n);
    // from_chars stops at the first character that is no digit, so without the test of end "80x"
    // would count as 80.
    if (error != std::errc() || end != item.data() + item.size() || n > kLargestPerCent)
        return std::nullopt;
    return n;
}

bool Reached(std::int64_t budgetPence, std::int64_t spentPence, int threshold) {
    // Multiplied out so that nothing is rounded: of a budget of 999 pence, 80 per cent is reached
    // at 800 (80000 against 79920) but not at 799 (79900).
    return spentPence > 0 && spentPence * 100 >= budgetPence * threshold;
}

// "£2.00": the pounds and pence of a sum, with a full stop whatever the locale.
QString Pounds(std::int64_t pence) {
    // The pence are padded to two digits: 1205 gives "£12.05".
    return QStringLiteral("£%1.%2")
        .arg(pence / 100)
        .arg(static_cast<int>(pence % 100), 2, 10, QLatin1Char('0'));
}

}  // namespace

std::optional<Announced> AnnouncedIn(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<Month> month = MonthNamed(text.substr(0, colon));
    if (!month) return std::nullopt;
    Announced announced{*month, {}};
    std::string_view rest = text.substr(colon + 1);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        // After the last comma, comma is npos and substr takes all that is left. The set drops
        // repeats and sorts, so "100,80,80" reads as 80 and 100.
        if (const std::optional<int> n = PerCent(rest.substr(0, comma)))
            announced.thresholds.insert(*n);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return announced;
}

std::string AnnouncedText(const Announced& announced) {
    std::string text = MonthText(announced.month) + ':';
    for (const int n : announced.thresholds) {
        // The text ends in a colon only before the first number, so commas come just between
        // numbers.
        if (text.back() != ':') text += ',';
        text += std::to_string(n);
    }
    return text;
}

BudgetStep StepOf(std::optional<std::int64_t> budgetPence, std::int64_t spentPence, Month month,
                  std::string_view notified) {
    // Starts as "nothing new", with the stored text handed back unchanged, even one that cannot be
    // read.
    BudgetStep step{{}, std::string(notified)};
    if (!budgetPence) return step;
    Announced announced = AnnouncedIn(notified).value_or(Announced{month, {}});
    // A record of another month is of no use in this one.
    if (announced.month != month) announced = Announced{month, {}};
    for (const int threshold : kBudgetThresholds) {
        if (!Reached(*budgetPence, spentPence, threshold)) continue;
        // The insert both tests and records. With "2026-12:80" stored and the whole budget spent
        // in that month, 80 is already there and is skipped; 100 goes in, so passed is {100} and
        // the text becomes "2026-12:80,100".
        if (!announced.thresholds.insert(threshold).second) continue;
        step.passed.push_back(threshold);
    }
    // An older month's record therefore stays stored until this month passes its first threshold.
    if (!step.passed.empty()) step.notified = AnnouncedText(announced);
    return step;
}

BudgetNotice NoticeOf(int threshold, std::int64_t budgetPence, std::int64_t spentPence) {
    const QString share =
        threshold >= 100 ? QStringLiteral("all") : QStringLiteral("%1 %").arg(threshold);
    // One arg call fills the three places in a single pass, so the per cent sign inside share is
    // not scanned again as a place marker.
    return {QStringLiteral("Linetick budget"),
            QStringLiteral("This month's calls have cost %1 of your budget of %2 (%3 so far).")
                .arg(share, Pounds(budgetPence), Pounds(spentPence))};
}

LONG AddedIn(const CallStore& store, Month month, int billingDay, std::int64_t* pence) {
    Totals totals;
    const LONG status = store.TotalsIn(SpanOf(month, billingDay), &totals);
    // On a failed read the caller's value stays as it was, so the status must be looked at first.
    if (status == ERROR_SUCCESS) *pence = totals.addedPence;
    return status;
}

}  // namespace lt::history
