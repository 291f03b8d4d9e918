// This month's cost against the budget, and the notices of the thresholds it passes.
#include "meter/budget_watch.h"

#include <vector>

#include "history/budget.h"
#include "meter/running_copy.h"
#include "meter/session_cost.h"
#include "platform/call_history.h"
#include "platform/clock.h"
#include "platform/desktop_notify.h"
#include "platform/log.h"
#include "settings/history_settings.h"
#include "settings/number_text.h"
#include "settings/settings_store.h"

namespace lt::meter {

bool BudgetWatch::Renew() {
    // The stamp before the reads: a commit between them shows as a new stamp next time.
    const RegStamp stamp = SettingsStore::ChangeStamp();
    const bool fresh = !reading_ || reading_->stamp != stamp;
    if (fresh) {
        reading_ = Reading{stamp, 1, HistorySettings::BudgetPence(), {}, std::nullopt, {}};
        // Without a budget nothing else is of use.
        if (reading_->budgetPence) {
            reading_->billingDay = HistorySettings::BillingDay();
            reading_->notified = HistorySettings::Get(history_keys::kNotified);
        }
    }
    // Nor the month: with no budget a tick needs not even the time.
    if (!reading_->budgetPence) return false;
    const LocalTime now = Now();
    const history::Month month = history::MonthOf(*now.utc + now.utcOffset, reading_->billingDay);
    if (!fresh && reading_->month == month) return reading_->addedPence.has_value();
    checked_.reset();
    reading_->month = month;
    reading_->addedPence.reset();
    std::int64_t added = 0;
    if (const LONG status =
            history::AddedIn(history::CallStore(), reading_->month, reading_->billingDay, &added);
        status != ERROR_SUCCESS) {
        // Tried again once the hive has changed or the month has.
        qCWarning(lcMeter) << "cannot read this month's calls for the budget, status" << status;
        return false;
    }
    reading_->addedPence = added;
    return true;
}

void BudgetWatch::Check(const QString& runningCost) {
    // Only the copy that adds the sessions announces, so two copies never notify twice.
    if (!AddsToTheBillNow()) return;
    if (!Renew()) return;
    // Whole pence, as the session add will add them.
    const std::int64_t spent =
        *reading_->addedPence + static_cast<std::int64_t>(Int(NumberOr0(runningCost)));
    if (checked_ == spent) return;
    checked_ = spent;

    const Reading& r = *reading_;
    const history::BudgetStep step =
        history::StepOf(r.budgetPence, spent, r.month, r.notified.toStdString());
    std::vector<int> news;
    for (const int threshold : step.passed)
        if (shown_.insert({r.month, threshold}).second) news.push_back(threshold);
    if (QString::fromStdString(step.notified) != r.notified)
        SettingsStore::Transaction([&step] {
            HistorySettings::Save(history_keys::kNotified, QString::fromStdString(step.notified));
        });
    for (const int threshold : news) {
        qCInfo(lcMeter).noquote() << "budget:" << threshold << "% of" << *r.budgetPence
                                  << "p reached in" << history::MonthText(r.month).c_str() << "with"
                                  << spent << "p";
        const history::BudgetNotice notice = history::NoticeOf(threshold, *r.budgetPence, spent);
        ShowNotice(notice.summary, notice.body);
    }
}

}  // namespace lt::meter
