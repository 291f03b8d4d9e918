/*
 * Checks when the short timers tick, in what order, and what happens while one of their handlers
 * waits in an event loop of its own. Each test makes an lt::Instances first and its timers after
 * it. Ticks asked for by creating a timer or waking the hub arrive once the Qt event loop runs, so
 * the tests pump it with processEvents, Spin or RunUntil before they count. TimerWakes lets a
 * scene go quiet, does one thing to it and expects a tick. The modal-loop tests instead keep
 * waking the hub through Wakes while a handler is held up in Spin.
 */
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "tests/support/run_until.h"

namespace {

// Waits in a nested event loop, so timers and events are still delivered meanwhile. Called inside
// a handler, it holds that handler up the way an open message box would.
void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

using lt::test::RunUntil;

// Something else that happens now and then while a handler waits in a box.
class Wakes {
  public:
    explicit Wakes(lt::TimerHub& hub, int everyMs) {
        // The lambda keeps a reference to the hub, so the hub must outlive this object; the tests
        // declare it after the lt::Instances, which destroys it first.
        QObject::connect(&timer_, &QTimer::timeout, [&hub] { hub.WakeNow(); });
        timer_.start(everyMs);
    }

  private:
    QTimer timer_;
};

TEST(Timer, EachWakeRunsEveryShortTimerOnceInCreationOrder) {
    lt::Instances owner;
    std::vector<int> order;
    // The intervals run against the creation order: ordering by interval would give 2, 1 instead
    // of the expected 1, 2.
    lt::Timer a(5, [&] { order.push_back(1); });
    lt::Timer b(1, [&] { order.push_back(2); });
    EXPECT_TRUE(owner.Hub().Running());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));  // made and enabled: one tick

    // Several changes before the loop comes round again make one tick.
    for (int i = 0; i < 3; ++i) owner.Hub().WakeNow();
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));
}

TEST(Timer, TheWakeUpStopsWhenNoShortTimerIsEnabled) {
    lt::Instances owner;
    int ticks = 0;
    lt::Timer a(1, [&] { ++ticks; });
    // Disabled before the event loop has run, so the tick that creation asked for must not arrive
    // either.
    a.SetEnabled(false);
    EXPECT_FALSE(owner.Hub().Running());
    Spin(120);
    EXPECT_EQ(ticks, 0);
    a.SetEnabled(true);
    EXPECT_TRUE(owner.Hub().Running());
}

// What wakes the short timers, each on its own after a quiet spell in which nothing does.
struct WakeScene {
    QWidget window;
    QWidget other;
    QLabel* label = new QLabel(&window);
    QLineEdit* edit = new QLineEdit(&window);
    lt::Timer clock{1000, [] {}};
};

struct WakeCase {
    const char* what;
    std::function<void(WakeScene&)> act;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure.
void PrintTo(const WakeCase& c, std::ostream* os) {
    *os << c.what;
}

class TimerWakes : public testing::TestWithParam<WakeCase> {};

TEST_P(TimerWakes, TheShortTimersTickAfterIt) {
    lt::Instances owner;
    // Returns at once, so the message-box case does not wait for someone to close a box.
    owner.seams.msgBox = [](const QString&) {};
    // The hive is there, as it is once the program has started.
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wakes", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    WakeScene scene;
    auto* layout = new QVBoxLayout(&scene.window);
    layout->addWidget(scene.label);
    layout->addWidget(scene.edit);
    scene.window.show();
    int ticks = 0;
    lt::Timer watcher(5, [&] { ++ticks; });
    // The condition is never true, so this runs for the full 150 ms and lets ticks from building
    // and showing the scene pass before the count is taken.
    RunUntil([] { return false; }, 150);

    // The quiet spell and the action share this baseline: if it is 3, the count must still be 3
    // after 300 ms, and the action must then bring it to 4 or more.
    const int before = ticks;
    Spin(300);
    EXPECT_EQ(ticks, before) << "woken while nothing happened";

    GetParam().act(scene);
    EXPECT_TRUE(RunUntil([&] { return ticks > before; }, 3000));
    RegCloseKey(key);
}

void Key(QWidget* to, QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(to, &event);
}

void Click(QWidget* on) {
    const QPointF at(2, 2);
    // The buttons argument is the state after the event, so the left button is held on the press
    // and no longer on the release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, on->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(on, &event);
    }
}

void Commit(const char* text) {
    HKEY key = 0;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wakes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(std::strlen(text)));
    RegCloseKey(key);
}

// The text of each case becomes part of a test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Events, TimerWakes,
    testing::Values(
        WakeCase{"window_hidden", [](WakeScene& s) { s.window.hide(); }},
        WakeCase{"window_minimised", [](WakeScene& s) { lt::SetWindowState(&s.window, 1); }},
        WakeCase{"window_shown", [](WakeScene& s) { s.other.show(); }},
        WakeCase{"key_typed", [](WakeScene& s) { Key(s.edit, QEvent::KeyPress); }},
        WakeCase{"mouse_clicked", [](WakeScene& s) { Click(s.label); }},
        WakeCase{"colour_changed", [](WakeScene& s) { lt::SetTextColour(s.label, 255); }},
        WakeCase{"timer_disabled", [](WakeScene& s) { s.clock.SetEnabled(false); }},
        WakeCase{"message_box_closed", [](WakeScene&) { lt::MsgBox(QStringLiteral("Cleared!")); }},
        WakeCase{"hive_commit", [](WakeScene&) { Commit("changed"); }},
        WakeCase{"tick_asked_for",
                 [](WakeScene&) { lt::TickShortTimersWithin(std::chrono::milliseconds(100)); }}),
    [](const testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.what); });

TEST(Timer, AHandlerWaitingInAModalLoopIsNotReentered) {
    lt::Instances owner;
    int entered = 0, depth = 0, maxDepth = 0, other = 0;
    lt::Timer watcher(5, [&] {
        ++entered;
        maxDepth = std::max(maxDepth, ++depth);
        // Only the first entry waits. With a wake every 20 ms during those 200 ms, a re-entry
        // would raise depth to 2 and maxDepth would keep it.
        if (entered == 1) Spin(200);  // as if a message box were open
        --depth;
    });
    lt::Timer refresh(1, [&] { ++other; });
    const Wakes wakes(owner.Hub(), 20);
    Spin(400);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_GE(other, 5);  // the other timers went on ticking meanwhile
    // A second entry shows that the watcher ticks again once its wait is over.
    EXPECT_GE(entered, 2);
}

TEST(Timer, TimersGoOnWhileTwoHandlersWaitOneInsideTheOther) {
    lt::Instances owner;
    int other = 0, otherDuringBoth = 0;
    bool firstWaiting = false, secondWaiting = false, firstWaited = false, secondWaited = false;
    // Setting waited before Spin makes each handler wait a single time, however often it is called
    // later.
    const auto waitOnce = [](bool& waited, bool& waiting, int ms) {
        if (waited) return;
        waited = waiting = true;
        Spin(ms);  // as if a message box were open
        waiting = false;
    };
    lt::Timer a(5, [&] { waitOnce(firstWaited, firstWaiting, 300); });
    lt::Timer b(5, [&] {
        // Waits only while the first handler is waiting, so its 150 ms loop runs inside the 300 ms
        // one.
        if (firstWaiting) waitOnce(secondWaited, secondWaiting, 150);  // a box over a box
    });
    lt::Timer refresh(1, [&] {
        ++other;
        if (firstWaiting && secondWaiting) ++otherDuringBoth;
    });
    const Wakes wakes(owner.Hub(), 20);
    Spin(450);
    EXPECT_TRUE(secondWaited);
    // The inner wait has room for about seven wakes at 20 ms; asking for two leaves slack for a
    // slow machine.
    EXPECT_GE(otherDuringBoth, 2);
    EXPECT_GE(other, 6);
}

TEST(Timer, DisabledTimersDoNotFire) {
    lt::Instances owner;
    int ticks = 0;
    lt::Timer t(
        1000, [&] { ++ticks; }, true);
    // Fire calls the handler without the event loop or the 1000 ms interval. This first call
    // proves the handler counts, so an unchanged count later is down to the disabling.
    t.Fire();
    EXPECT_EQ(ticks, 1);
    t.SetEnabled(false);
    t.Fire();
    EXPECT_EQ(ticks, 1);
}

}  // namespace
