// The system tray's presence: asked once, kept for a minute, asked again after it.
#include "platform/tray_presence.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/instances.h"

namespace {

using namespace std::chrono_literals;

TEST(TrayPresence, AsksTheDesktopAtMostOnceAMinuteAndFollowsItsAnswer) {
    struct Step {
        const char* why;
        std::chrono::milliseconds later;  // since the step before
        bool desktop;                     // what the desktop would answer now
        bool expected;
        int asked;  // how often the desktop has been asked so far
    };
    const Step steps[] = {
        {"the first check asks", 0ms, false, false, 1},
        {"a tick later the answer is kept", 50ms, false, false, 1},
        {"a tray that starts is not seen within the minute", 30s, true, false, 1},
        {"just short of a minute", 29'949ms, true, false, 1},
        {"a minute after the first check it asks again", 1ms, true, true, 2},
        {"the tray goes: kept for the minute", 10s, false, true, 2},
        {"and then seen", 50s, false, false, 3},
        {"a long sleep asks once", 1h, false, false, 4},
    };
    lt::Instances owner;
    bool desktop = false;
    int asked = 0;
    owner.seams.trayAvailable = [&] {
        ++asked;
        return desktop;
    };
    auto now = lt::TrayPresence::Clock::time_point{} + 1000h;
    lt::TrayPresence tray([&] { return now; });
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        now += s.later;
        desktop = s.desktop;
        EXPECT_EQ(tray.Available(), s.expected);
        EXPECT_EQ(asked, s.asked);
    }
}

TEST(TrayPresence, WithoutASeamItIsQtsAnswer) {
    lt::Instances owner;
    lt::TrayPresence tray;
    // Offscreen there is no tray.
    EXPECT_FALSE(tray.Available());
}

}  // namespace
