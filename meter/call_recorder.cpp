// The rows of the meter's sessions and clearings, from the main window's fields.
#include "meter/call_recorder.h"

#include "history/call_export.h"
#include "platform/clock.h"
#include "platform/instance_lock.h"
#include "platform/log.h"
#include "settings/number_text.h"

namespace lt::meter {
namespace {

// Numbers as the history keeps them, with a full stop; a text that is no number as it is.
std::optional<std::string> Kept(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    if (const std::optional<double> n = Parse(*text)) return history::PlainNumber(*n);
    return text->toStdString();
}

double NumberIn(const QString& text) {
    return Parse(text).value_or(0.0);
}

}  // namespace

QString PriceReading::Note(const Setting& setting, const QString& text) {
    if (setting == keys::kPercentDis)
        discount = text;
    else if (setting != keys::kPercent)
        rate = text;
    return text;
}

void CallRecorder::Tick(const QString& seconds, bool byHand, const PriceReading& price) {
    if (NumberIn(seconds) == 1) {
        // The clock counts a second after it starts.
        LocalTime start = Now();
        start.utc = *start.utc - 1;
        start_ = start;
        byHand_ = false;
    }
    byHand_ = byHand_ || byHand;
    lastPrice_ = price;
}

history::Call CallRecorder::Row(history::Ending ending, const SessionFields& fields) const {
    const LocalTime end = Now();
    history::Call row;
    row.ending = ending;
    row.seconds = static_cast<std::int64_t>(Int(NumberIn(fields.seconds)));
    row.endUtc = *end.utc;
    row.endOffset = end.utcOffset;
    // A session whose first second was not seen here began its seconds before the end.
    row.startUtc = start_ ? *start_->utc : row.endUtc - row.seconds;
    row.startOffset = start_ ? start_->utcOffset : end.utcOffset;
    row.minutes = NumberIn(fields.minutes);
    row.callType = fields.callType.toStdString();
    row.rate = Kept(lastPrice_.rate);
    row.discount = Kept(lastPrice_.discount);
    row.cost = NumberIn(fields.cost);
    // The same whole pence as the session add adds.
    row.addedPence =
        ending == history::Ending::Closed ? static_cast<std::int64_t>(Int(row.cost)) : 0;
    row.byHand = byHand_;
    return row;
}

history::Call ClearRow(const QString& totalText) {
    const LocalTime now = Now();
    history::Call row;
    row.ending = history::Ending::Clear;
    row.startUtc = row.endUtc = *now.utc;
    row.startOffset = row.endOffset = now.utcOffset;
    row.clearedPence = static_cast<std::int64_t>(Int(NumberIn(totalText)));
    return row;
}

void WriteRow(history::Call row) {
    const InstanceLock* lock = InstanceLock::Current();
    if (!lock || !lock->Held()) {
        qCInfo(lcMeter) << "not holding the instance lock: the call history is left to the copy"
                           " that does";
        return;
    }
    if (const LONG status = history::CallStore().Record(&row); status != ERROR_SUCCESS)
        qCWarning(lcMeter) << "cannot record the" << history::EndingName(row.ending).data()
                           << "row in the call history, status" << status;
}

}  // namespace lt::meter
