#include "platform/timer.h"

#include <QAbstractEventDispatcher>
#include <algorithm>
#include <cassert>

#include "platform/seams.h"

namespace lt {

namespace {
// The running window owner's hub; nullptr once it is gone.
TimerHub* CurrentHub() {
    const Seams* seams = CurrentSeams();
    return seams ? seams->timerHub : nullptr;
}

TimerHub& Hub() {
    TimerHub* hub = CurrentHub();
    assert(hub);
    return *hub;
}
}  // namespace

TimerHub::TimerHub() {
    qtimer_.setInterval(kTimerResolutionMs);
    qtimer_.setTimerType(Qt::CoarseTimer);
    QObject::connect(&qtimer_, &QTimer::timeout, this, [this] { Tick(); });
    // Qt does not deliver a timer again while its last timeout is still being handled,
    // and a handler may wait in a message box. Restarting the wake-up when a loop is
    // about to wait inside a tick keeps the other timers going in the box's loop;
    // restarting it on every tick would cost two timer registrations a tick.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                         [this] { AboutToWait(); });
    else
        restartEveryTick_ = true;
}

void TimerHub::Add(Timer* t) {
    timers_.push_back(t);
}

void TimerHub::Remove(Timer* t) {
    std::erase(timers_, t);
    Changed();
}

void TimerHub::Changed() {
    const bool any =
        std::any_of(timers_.begin(), timers_.end(), [](const Timer* t) { return t->Enabled(); });
    if (any && !qtimer_.isActive()) qtimer_.start();
    if (!any && qtimer_.isActive()) qtimer_.stop();
}

void TimerHub::WakeNow() {
    if (!qtimer_.isActive()) return;
    qtimer_.start();  // the next wake-up a whole interval after this one
    Tick();
}

void TimerHub::AboutToWait() {
    if (depth_ > restartedDepth_ && qtimer_.isActive()) {
        restartedDepth_ = depth_;
        qtimer_.start();
    }
}

void TimerHub::Tick() {
    if (restartEveryTick_) qtimer_.start();
    struct Depth {
        TimerHub& hub;
        explicit Depth(TimerHub& h) : hub(h) { ++hub.depth_; }
        ~Depth() {
            --hub.depth_;
            hub.restartedDepth_ = std::min(hub.restartedDepth_, hub.depth_);
        }
    } depth(*this);
    // A handler may enable, disable or destroy timers; walk a snapshot and check
    // each one is still a member before firing it.
    const std::vector<Timer*> snapshot = timers_;
    for (Timer* t : snapshot) {
        if (std::find(timers_.begin(), timers_.end(), t) != timers_.end() && t->Enabled())
            t->Fire();
    }
}

Timer::Timer(int intervalMs, std::function<void()> handler, bool precise)
    : interval_(intervalMs), handler_(std::move(handler)) {
    if (Shared()) {
        Hub().Add(this);
    } else {
        own_.setInterval(interval_);
        own_.setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer);
        QObject::connect(&own_, &QTimer::timeout, [this] { Fire(); });
    }
    SetEnabled(true);  // form timers run from the moment their window is created
}

Timer::~Timer() {
    enabled_ = false;
    if (Shared()) {
        if (TimerHub* hub = CurrentHub()) hub->Remove(this);
    }
}

void Timer::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (Shared()) {
        Hub().Changed();
    } else if (on) {
        own_.start();
    } else {
        own_.stop();
    }
}

void Timer::Fire() {
    if (running_ || !enabled_) return;
    running_ = true;
    handler_();
    running_ = false;
}

}  // namespace lt
