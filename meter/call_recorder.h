#pragma once
// The meter's side of the call history: what a session's row needs beyond the main
// window's labels (when it began, the rate and discount of its last price, whether any of
// it was counted by hand), and the rows of its endings and of a clearing of the bill.
#include <QString>
#include <optional>

#include "platform/call_history.h"
#include "platform/local_time.h"
#include "settings/setting_keys.h"

namespace lt::meter {

// The main window's session fields as they stand when the session ends.
struct SessionFields {
    QString seconds;   // Label12
    QString minutes;   // Label13
    QString callType;  // Label8
    QString cost;      // Label15
};

// The settings one price read: the rate, and the discount when it was asked for.
struct PriceReading {
    std::optional<QString> rate;
    std::optional<QString> discount;
    // Notes a setting of the "Costs" section the price read, and gives its text back.
    QString Note(const Setting& setting, const QString& text);
};

class CallRecorder {
  public:
    // After each tick of the session clock, with the seconds it has counted now and the
    // settings its price read: the first second of a session marks its start. byHand:
    // the watcher was off, so "Over-ride control" ran the clock.
    void Tick(const QString& seconds, bool byHand, const PriceReading& price);
    // The row of the session ending now. Only a closed session was added to the total.
    history::Call Row(history::Ending ending, const SessionFields& fields) const;

  private:
    std::optional<LocalTime> start_;
    bool byHand_ = false;
    PriceReading lastPrice_;
};

// The row of a clearing, made now, of the stored total totalText.
history::Call ClearRow(const QString& totalText);

// Writes the row inside the hive transaction running now, if any, so that it commits
// with it or fails it. Only the copy holding the instance lock writes rows, so two
// copies never list a call twice; another copy leaves the history to that one.
void WriteRow(history::Call row);

}  // namespace lt::meter
