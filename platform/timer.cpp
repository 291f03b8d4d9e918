// The form timers and the hub that delivers the short ones when something changed.
#include "platform/timer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cassert>
#include <ctime>

#include "platform/clock.h"
#include "platform/seams.h"

namespace lt {

namespace {

using namespace std::chrono_literals;

// The latest a tick comes after the one before: a clock set forward or back, or a new
// time zone, is seen within a minute.
constexpr auto kSafetyTick = 60s;
// At an hour boundary the clock may show the new hour a few milliseconds late (the system's
// whole seconds follow its tick), or only in whole seconds (a test's clock): look again this
// often until it does, for a little more than a second.
constexpr auto kLookAgain = 5ms;
constexpr auto kLookAgainFor = 1100ms;
constexpr auto kHourMargin = 2ms;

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

// How long until local time next reaches a whole hour: to the millisecond by the system
// clock; by a test's clock, which reads in whole seconds, until its last second begins.
std::chrono::steady_clock::duration UntilNextHour() {
    const Seams* seams = CurrentSeams();
    if (seams && seams->now) {
        const LocalTime t = seams->now();
        const int left = (59 - t.minute) * 60 + (60 - t.second);  // this second counted whole
        return std::chrono::seconds(std::max(left - 1, 0));
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    const int left = (59 - local.tm_min) * 60 + (60 - local.tm_sec);
    return std::max(std::chrono::steady_clock::duration(std::chrono::seconds(left) -
                                                        std::chrono::nanoseconds(now.tv_nsec)),
                    std::chrono::steady_clock::duration::zero()) +
           kHourMargin;
}

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

}  // namespace

TimerHub::TimerHub() : hive_([this] { WakeNow(); }), lastTick_(Clock::now()) {
    due_.setSingleShot(true);
    due_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&due_, &QTimer::timeout, this, [this] {
        // A new time zone is read at most once a minute, here, rather than on every read
        // of the clock.
        tzset();
        WakeNow();
    });
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TimerHub::~TimerHub() = default;

void TimerHub::Add(Timer* t) {
    timers_.push_back(t);
}

void TimerHub::Remove(Timer* t) {
    std::erase(timers_, t);
    Changed();
}

bool TimerHub::Running() const {
    return std::any_of(timers_.begin(), timers_.end(), [](const Timer* t) { return t->Enabled(); });
}

void TimerHub::Changed() {
    if (Running())
        WakeNow();
    else
        due_.stop();
}

void TimerHub::WakeNow() {
    if (posted_ || !Running()) return;
    posted_ = true;
    // Posted, not called: the handler of the event that woke us finishes first, and a
    // posted event is still delivered inside a modal loop that a handler opens.
    QMetaObject::invokeMethod(
        this,
        [this] {
            posted_ = false;
            Tick();
        },
        Qt::QueuedConnection);
}

void TimerHub::TickWithin(std::chrono::milliseconds delay) {
    const Clock::time_point by = Clock::now() + delay;
    if (asked_ && *asked_ <= by) return;
    asked_ = by;
    ScheduleNext();
}

bool TimerHub::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (IsUserInput(type) || type == QEvent::WindowStateChange || type == QEvent::PaletteChange) {
        WakeNow();
    } else if (type == QEvent::Show || type == QEvent::Hide) {
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) WakeNow();
    }
    return false;
}

void TimerHub::Tick() {
    const Clock::time_point now = Clock::now();
    lastTick_ = now;
    asked_.reset();  // answered by this tick; who still waits asks again
    hive_.Follow();
    // A handler may enable, disable or destroy timers; walk a snapshot and check
    // each one is still a member before firing it.
    const std::vector<Timer*> snapshot = timers_;
    for (Timer* t : snapshot) {
        if (std::find(timers_.begin(), timers_.end(), t) != timers_.end() && t->Enabled())
            t->Fire();
    }
    ScheduleNext();
}

void TimerHub::ScheduleNext() {
    if (!Running()) {
        due_.stop();
        return;
    }
    const Clock::time_point now = Clock::now();
    Clock::time_point next = std::min(lastTick_ + kSafetyTick, NextHour(now));
    if (asked_) next = std::min(next, *asked_);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
    due_.start(static_cast<int>(std::max(wait.count(), std::chrono::milliseconds::rep{0})));
}

TimerHub::Clock::time_point TimerHub::NextHour(Clock::time_point now) {
    const LocalTime t = Now();
    const std::pair hour{t.weekday, t.hour};
    if (hourOf_ != hour) {
        hourOf_ = hour;
        hourDue_ = now + UntilNextHour();
    } else if (now >= hourDue_) {
        if (now < hourDue_ + kLookAgainFor) return now + kLookAgain;
        // The hour never came: a clock that stands still or went back. Work it out afresh,
        // and look at a standing clock no more than once a minute.
        hourDue_ = std::max(now + UntilNextHour(), now + kSafetyTick);
    }
    return hourDue_;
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
    if (!Shared()) {
        if (on)
            own_.start();
        else
            own_.stop();
    }
    // The watcher reads whether the session clock runs; every short timer may.
    if (TimerHub* hub = Shared() ? &Hub() : CurrentHub()) hub->Changed();
}

void Timer::Fire() {
    if (running_ || !enabled_) return;
    running_ = true;
    handler_();
    running_ = false;
}

void WakeShortTimers() {
    if (TimerHub* hub = CurrentHub()) hub->WakeNow();
}

void TickShortTimersWithin(std::chrono::milliseconds delay) {
    if (TimerHub* hub = CurrentHub()) hub->TickWithin(delay);
}

}  // namespace lt
