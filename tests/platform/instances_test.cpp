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
        registeredAtLoad = lt::Instances::the().find<Probe>() == this;
    }
    void Form_Unload(int&) { ++unloads; }
    ~Probe() override { ++destroyed; }
};

struct Plain : QWidget {};

TEST(Instances, AWindowExistsAtMostOnceAndLoadsAfterItIsRegistered) {
    Probe::loads = Probe::unloads = Probe::destroyed = 0;
    lt::Instances owner;
    EXPECT_EQ(owner.find<Probe>(), nullptr);
    Probe& a = owner.get<Probe>();
    Probe& b = owner.open<Probe>();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(Probe::loads, 1);
    EXPECT_TRUE(Probe::registeredAtLoad);
    EXPECT_TRUE(a.isVisible());
    owner.open<Plain>();
    EXPECT_NE(owner.find<Plain>(), nullptr);
}

TEST(Instances, UnloadRunsTheHandlerAndTheNextUseMakesAFreshWindow) {
    Probe::loads = Probe::unloads = Probe::destroyed = 0;
    lt::Instances owner;
    owner.open<Probe>();
    owner.unload<Probe>();
    EXPECT_EQ(Probe::unloads, 1);
    EXPECT_EQ(owner.find<Probe>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Probe::destroyed, 1);
    owner.get<Probe>();
    EXPECT_EQ(Probe::loads, 2);
    owner.unload<Probe>();
    owner.unload<Probe>();  // not loaded: nothing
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
        owner.get<Probe>();
        EXPECT_EQ(&owner.keep<Work>(), &owner.keep<Work>());
        owner.unload<Probe>();  // a window gone: what it left is still there
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        owner.get<Probe>();
        EXPECT_EQ(Work::windowsGoneFirst, -1);
    }
    EXPECT_EQ(Work::windowsGoneFirst, 2);  // both windows had gone when the work went
}

}  // namespace
