#pragma once
// The one owner of the program's single window instances ("every window exists at
// most once; opening one that is already open brings it to the front"), and of the
// seams that tests replace, which the services find while it exists. main() makes
// one; tests make one per test.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/seams.h"

namespace lt {

class TimerHub;

class Instances {
  public:
    Instances();
    ~Instances();
    Instances(const Instances&) = delete;
    Instances& operator=(const Instances&) = delete;

    static Instances& The();
    static Instances* Current();

    Seams seams;
    TimerHub& Hub() { return *hub_; }
    LocalClock& Clock() { return clock_; }

    // The window, created and loaded on first use (not shown).
    template <class W>
    W& Get() {
        if (W* w = Find<W>()) return *w;
        auto owned = std::make_unique<W>();
        W& w = *owned;
        windows_[std::type_index(typeid(W))] = std::move(owned);
        if constexpr (requires { w.Form_Load(); }) w.Form_Load();
        return w;
    }

    // The window if it is loaded, else nullptr.
    template <class W>
    W* Find() const {
        const auto it = windows_.find(std::type_index(typeid(W)));
        return it == windows_.end() ? nullptr : static_cast<W*>(it->second.get());
    }

    // Loads the window if needed, shows it and brings it to the front, out of the
    // minimised state.
    template <class W>
    W& Open() {
        W& w = Get<W>();
        ShowInFront(&w);
        return w;
    }

    // Unloads the window: its Form_Unload runs, it closes and is destroyed once the
    // current handler has returned. The next get() makes a fresh one.
    template <class W>
    void Unload() {
        W* w = Find<W>();
        if (!w) return;
        if constexpr (requires(int c) { w->Form_Unload(c); }) {
            int cancel = 0;
            w->Form_Unload(cancel);
            if (cancel) return;
        }
        Release(std::type_index(typeid(W)));
    }

    // Closes and destroys every window (program end), last loaded first.
    void UnloadAll();

    // Something of the program's that outlives the windows using it (work they leave
    // unfinished when they close): made on first use, gone with the owner, after every
    // window.
    template <class T>
    T& Keep() {
        const auto it = kept_.find(std::type_index(typeid(T)));
        if (it != kept_.end()) return *static_cast<T*>(it->second.get());
        auto owned = std::make_shared<T>();
        T& t = *owned;
        kept_.emplace(std::type_index(typeid(T)), std::move(owned));
        return t;
    }

  private:
    void Release(std::type_index type);

    std::unordered_map<std::type_index, std::unique_ptr<QWidget>> windows_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> kept_;
    std::unique_ptr<TimerHub> hub_;
    LocalClock clock_;
};

}  // namespace lt
