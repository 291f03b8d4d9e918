#pragma once
// Form timers: an interval, an enabled switch and one handler. Timers of 50 ms and more
// are Qt timers. The shorter ones tick "as often as the system delivers timer messages":
// their handlers only look at the program's state and bring the screen and the settings
// in line with it, so the hub delivers their ticks when something they read may have
// changed, never on a clock of its own. A handler is never re-entered: a tick that falls
// due while the same handler still runs (waiting in a message box) is dropped.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/hive_watch.h"

namespace lt {

inline constexpr int kTimerResolutionMs = 50;

class Timer;

// Delivers one tick to every enabled short timer, in the order they were made, soon after
// any of: a dial-up link change, a window of the program shown, hidden, minimised or
// restored, a timer of the program enabled or disabled, a message box closed, a commit to
// the hive by this program or another, the user's mouse or keys on a window of the
// program, a control's colours changed, the next hour of local time, a tick a handler
// asked for, and at the latest a minute after the last tick (clock jumps, time zones).
class TimerHub : public QObject {
  public:
    TimerHub();
    ~TimerHub() override;
    TimerHub(const TimerHub&) = delete;
    TimerHub& operator=(const TimerHub&) = delete;

    void Add(Timer* t);
    void Remove(Timer* t);
    void Changed();  // a timer of the program was enabled or disabled
    // Something the short timers read may have changed: tick once the event being handled
    // is done, or inside a modal loop it opens.
    void WakeNow();
    // A tick at the latest after delay, for a handler that must look again by then (a write
    // to retry, an answer that goes stale) when nothing else may have changed. Any tick
    // answers every such request: a handler ticked sooner that still waits asks again.
    void TickWithin(std::chrono::milliseconds delay);
    // A short timer is enabled, so ticks are delivered.
    bool Running() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using Clock = std::chrono::steady_clock;

    void Tick();
    void ScheduleNext();
    Clock::time_point NextHour(Clock::time_point now);

    std::vector<Timer*> timers_;
    bool posted_ = false;
    QTimer due_;  // the next tick that no event brings
    HiveCommitWatch hive_;
    Clock::time_point lastTick_;
    std::optional<Clock::time_point> asked_;  // the earliest tick a handler asked for
    // The weekday and hour the next hour boundary was worked out from, and when it falls.
    std::optional<std::pair<int, int>> hourOf_;
    Clock::time_point hourDue_;
};

class Timer {
  public:
    // precise: keep to the interval without drift (the session clock).
    Timer(int intervalMs, std::function<void()> handler, bool precise = false);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    int Interval() const { return interval_; }

    // One tick, as the platform delivers it; dropped while the handler still runs.
    void Fire();
    bool Running() const { return running_; }

  private:
    bool Shared() const { return interval_ < kTimerResolutionMs; }

    int interval_;
    std::function<void()> handler_;
    bool enabled_ = false;
    bool running_ = false;
    QTimer own_;  // for intervals at or above the resolution
};

// For handlers and services without the hub at hand; nothing while no window owner runs.
void WakeShortTimers();
void TickShortTimersWithin(std::chrono::milliseconds delay);

}  // namespace lt
