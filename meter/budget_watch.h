#pragma once
// The monthly budget's notices from the meter: after each tick of the session clock and
// after each session added to the total, this month's cost (the rows of the calls ended
// in it and the call counting now) against the budget.
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "history/billing_month.h"
#include "platform/registry.h"

namespace lt::meter {

class BudgetWatch {
  public:
    // runningCost: the pence the call counting now has cost so far (Label15), "0" when
    // none counts or it is in the total already. Reads the hive only once something was
    // committed to it or a new month began, so a tick costs no reads.
    void Check(const QString& runningCost);

  private:
    // What the hive held at stamp, for month.
    struct Reading {
        RegStamp stamp;
        int billingDay = 1;
        std::optional<std::int64_t> budgetPence;
        history::Month month;
        // Added to the total by the calls ended in the month; none when they cannot be read.
        std::optional<std::int64_t> addedPence;
        QString notified;
    };
    // The reading for the local time now; false when there is no budget or the month's
    // rows cannot be read.
    bool Renew();

    std::optional<Reading> reading_;
    // The month's cost last looked at, while the reading stands.
    std::optional<std::int64_t> checked_;
    // The thresholds this copy announced, kept in case the record of them is not written.
    std::set<std::pair<history::Month, int>> shown_;
};

}  // namespace lt::meter
