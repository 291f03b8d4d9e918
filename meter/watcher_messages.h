#pragma once
// The connection watcher's message boxes: at most one open at a time, and none of them
// holds up the meter. A session's cost is shown from outside the watcher's tick, so the
// watcher and the clock go on while the box is open; a cost that comes meanwhile waits
// its turn and is shown once the open box is closed.
#include <QObject>
#include <QString>
#include <deque>

namespace lt::meter {

class WatcherMessages {
  public:
    WatcherMessages() = default;
    WatcherMessages(const WatcherMessages&) = delete;
    WatcherMessages& operator=(const WatcherMessages&) = delete;

    // Shows "The last session cost ..." as soon as the watcher's tick is over, or after
    // the watcher's open box.
    void PostCost(const QString& text);
    // A failing connection check's "ERROR": shown at once, the check waiting on it as
    // before, unless a watcher box is open already; then it is only logged.
    void ShowError(const QString& text);
    bool Open() const { return open_; }

  private:
    void ShowWaiting();
    void ScheduleWaiting();
    // Shows one box; false when the owner went while it was open.
    bool Show(const QString& text);

    std::deque<QString> waiting_;
    bool open_ = false;
    bool scheduled_ = false;
    QObject context_;  // a showing still to come goes with it
};

}  // namespace lt::meter
