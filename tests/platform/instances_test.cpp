/*
 * Exercises the window owner with two kinds of widget: one counts its loads, unloads and
 * destructions in static members, the other has no handlers. The counters outlive the windows they
 * describe, so each test zeroes them before it makes its own owner. Unloading defers the deletion
 * to the event loop, so a test has to flush the DeferredDelete events before it can count a window
 * as destroyed.
 */
#include "platform/instances.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

namespace {

struct Probe : QWidget {
    static inline int loads = 0, unloads = 0, destroyed = 0;
    static inline bool registeredAtLoad = false;
    void Form_Load() {
        ++loads;
        // Looks itself up from inside the handler: a window registered only after loading would
        // give null here, and code called during the load could make a second one.
        registeredAtLoad = lt::Instances::The().Find<Probe>() == this;
    }
    void Form_Unload(int&) { ++unloads; }
    ~Probe() override { ++destroyed; }
};

struct Plain : QWidget {};

TEST(Instances, AWindowExistsAtMostOnceAndLoadsAfterItIsRegistered) {
    Probe::loads = Probe::unloads = Probe::destroyed = 0;
    lt::Instances owner;
    EXPECT_EQ(owner.Find<Probe>(), nullptr);
    Probe& a = owner.Get<Probe>();
    Probe& b = owner.Open<Probe>();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(Probe::loads, 1);
    EXPECT_TRUE(Probe::registeredAtLoad);
    EXPECT_TRUE(a.isVisible());
    owner.Open<Plain>();
    EXPECT_NE(owner.Find<Plain>(), nullptr);
}

TEST(Instances, UnloadRunsTheHandlerAndTheNextUseMakesAFreshWindow) {
    Probe::loads = Probe::unloads = Probe::destroyed = 0;
    lt::Instances owner;
    owner.Open<Probe>();
    owner.Unload<Probe>();
    EXPECT_EQ(Probe::unloads, 1);
    EXPECT_EQ(owner.Find<Probe>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Probe::destroyed, 1);
    owner.Get<Probe>();
    EXPECT_EQ(Probe::loads, 2);
    owner.Unload<Probe>();
    owner.Unload<Probe>();  // not loaded: nothing
    EXPECT_EQ(Probe::unloads, 2);
}

// Work a window leaves behind: it sees how many windows had gone when it went.
struct Work {
    static inline int windowsGoneFirst = -1;
    ~Work() { windowsGoneFirst = Probe::destroyed; }
};

TEST(Instances, WhatItKeepsIsOneAndOutlivesEveryWindow) {
    Probe::loads = Probe::unloads = Probe::destroyed = 0;
    {
        lt::Instances owner;
        owner.Get<Probe>();
        EXPECT_EQ(&owner.Keep<Work>(), &owner.Keep<Work>());
        owner.Unload<Probe>();  // a window gone: what it left is still there
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        owner.Get<Probe>();
        // Still the initial -1: the first window is destroyed by now, but the destructor of the
        // kept object has not run.
        EXPECT_EQ(Work::windowsGoneFirst, -1);
    }
    EXPECT_EQ(Work::windowsGoneFirst, 2);  // both windows had gone when the work went
}

}  // namespace
