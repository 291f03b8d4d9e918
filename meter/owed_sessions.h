#pragma once
// Sessions closed but not yet in the total bill, because the hive could not take the
// add (held by another program, a full disk, an immutable file): kept in memory and
// added again until the add commits, each session exactly once.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/timer.h"

namespace lt::meter {

class OwedSessions {
  public:
    // added runs after owed sessions have reached the stored total.
    explicit OwedSessions(std::function<void()> added = {});
    OwedSessions(const OwedSessions&) = delete;
    OwedSessions& operator=(const OwedSessions&) = delete;

    // Adds the session's whole pence, and every session still owed, to the stored total
    // in one transaction. True when it committed; otherwise the session stays owed and
    // the retry adds it. alongside writes what belongs with the session (its row of the
    // call history) inside that same transaction.
    bool Add(const QString& sessionCost, std::function<void()> alongside = {});
    bool Owes() const { return !owed_.empty(); }
    // The whole pence of every session still owed, as one number text.
    QString OwedPence() const;

    // Tries once more with the hive's whole wait (program end), and logs the amount
    // that could not be added.
    void FinalTry();

    // Adds what is owed; on while anything is.
    Timer Retry;

  private:
    bool TryOwed();
    // One transaction: mends an unreadable total, then adds every owed session.
    bool Commit(std::optional<std::chrono::milliseconds> wait);

    QStringList owed_;  // whole pence of each session, in the order closed
    std::vector<std::function<void()>> alongside_;  // each session's own writes
    std::function<void()> added_;
};

}  // namespace lt::meter
