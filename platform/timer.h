#pragma once
// Form timers: an interval, an enabled switch and one handler. The platform's timer
// resolution is 50 ms: a shorter interval ticks every 50 ms, and all such timers of
// the program tick in one shared wake-up. A handler is never re-entered: a tick that
// falls due while the same handler still runs (waiting in a message box) is dropped.
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace lt {

inline constexpr int kTimerResolutionMs = 50;

class Timer;

// The shared 50 ms wake-up; it runs only while a sub-resolution timer is enabled.
class TimerHub : public QObject {
  public:
    TimerHub();
    void Add(Timer* t);
    void Remove(Timer* t);
    void Changed();  // a member was enabled or disabled
    // Something the short timers watch has changed (a dial-up link): tick now rather
    // than at the next wake-up, so a dropped line is seen at once.
    void WakeNow();
    bool Running() const { return qtimer_.isActive(); }

  private:
    void Tick();
    void AboutToWait();
    QTimer qtimer_;
    std::vector<Timer*> timers_;
    int depth_ = 0;           // ticks running, nested ones counted
    int restartedDepth_ = 0;  // the deepest of those that restarted the wake-up
    bool restartEveryTick_ = false;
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

}  // namespace lt
