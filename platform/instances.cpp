#include "platform/instances.h"

#include <cassert>

#include "platform/seams.h"
#include "platform/timer.h"

namespace lt {
namespace {
Instances* g_current = nullptr;
}

Instances::Instances() : hub_(std::make_unique<TimerHub>()) {
    assert(!g_current);
    g_current = this;
    seams.timerHub = hub_.get();
    seams.clock = &clock_;
    SetCurrentSeams(&seams);
}

Instances::~Instances() {
    // The windows' last handlers may still show a box or stop a timer, and may leave
    // work to what the owner keeps.
    UnloadAll();
    kept_.clear();
    SetCurrentSeams(nullptr);
    g_current = nullptr;
}

Instances& Instances::The() {
    assert(g_current);
    return *g_current;
}

Instances* Instances::Current() {
    return g_current;
}

void Instances::Release(std::type_index type) {
    const auto it = windows_.find(type);
    if (it == windows_.end()) return;
    QWidget* w = it->second.release();
    windows_.erase(it);
    w->hide();
    // The window may be running the handler that unloads it.
    w->deleteLater();
}

void Instances::UnloadAll() {
    auto windows = std::move(windows_);
    windows_.clear();
    windows.clear();
}

}  // namespace lt
