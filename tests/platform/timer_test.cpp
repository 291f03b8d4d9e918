#include "platform/timer.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "platform/instances.h"

namespace {

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(Timer, ShortIntervalsShareOneWakeUpAtTheResolution) {
    lt::Instances owner;
    std::vector<int> order;
    lt::Timer a(5, [&] { order.push_back(1); });
    lt::Timer b(1, [&] { order.push_back(2); });
    EXPECT_TRUE(owner.Hub().Running());
    Spin(260);
    // Every wake-up runs both timers, in creation order.
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order.size() % 2, 0u);
    for (std::size_t i = 0; i + 1 < order.size(); i += 2) {
        EXPECT_EQ(order[i], 1);
        EXPECT_EQ(order[i + 1], 2);
    }
}

TEST(Timer, TheWakeUpStopsWhenNoShortTimerIsEnabled) {
    lt::Instances owner;
    int ticks = 0;
    lt::Timer a(1, [&] { ++ticks; });
    a.SetEnabled(false);
    EXPECT_FALSE(owner.Hub().Running());
    Spin(120);
    EXPECT_EQ(ticks, 0);
    a.SetEnabled(true);
    EXPECT_TRUE(owner.Hub().Running());
}

TEST(Timer, AHandlerWaitingInAModalLoopIsNotReentered) {
    lt::Instances owner;
    int entered = 0, depth = 0, maxDepth = 0, other = 0;
    lt::Timer watcher(5, [&] {
        ++entered;
        maxDepth = std::max(maxDepth, ++depth);
        if (entered == 1) Spin(200);  // as if a message box were open
        --depth;
    });
    lt::Timer refresh(1, [&] { ++other; });
    Spin(400);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_GE(other, 5);  // the other timers went on ticking meanwhile
    EXPECT_GE(entered, 2);
}

TEST(Timer, TimersGoOnWhileTwoHandlersWaitOneInsideTheOther) {
    lt::Instances owner;
    int other = 0, otherDuringBoth = 0;
    bool firstWaiting = false, secondWaiting = false, firstWaited = false, secondWaited = false;
    const auto waitOnce = [](bool& waited, bool& waiting, int ms) {
        if (waited) return;
        waited = waiting = true;
        Spin(ms);  // as if a message box were open
        waiting = false;
    };
    lt::Timer a(5, [&] { waitOnce(firstWaited, firstWaiting, 300); });
    lt::Timer b(5, [&] {
        if (firstWaiting) waitOnce(secondWaited, secondWaiting, 150);  // a box over a box
    });
    lt::Timer refresh(1, [&] {
        ++other;
        if (firstWaiting && secondWaiting) ++otherDuringBoth;
    });
    Spin(450);
    EXPECT_TRUE(secondWaited);
    EXPECT_GE(otherDuringBoth, 2);
    EXPECT_GE(other, 6);
}

TEST(Timer, DisabledTimersDoNotFire) {
    lt::Instances owner;
    int ticks = 0;
    lt::Timer t(
        1000, [&] { ++ticks; }, true);
    t.Fire();
    EXPECT_EQ(ticks, 1);
    t.SetEnabled(false);
    t.Fire();
    EXPECT_EQ(ticks, 1);
}

}  // namespace
