#pragma once
// A fixture for tests of the meter: the main window on a dial-up line the test raises and
// drops, the watcher and the session clock driven tick by tick.
#include "meter/main_window.h"
#include "tests/support/ui_fixture.h"

namespace lt::test {

class MeterFixture : public UiFixture {
  public:
    // The main window, loaded on first use, on the test's line.
    Form1& Start() {
        Form1& f = owner.Get<Form1>();
        f.connectionCheck = [this] { return lineUp; };
        return f;
    }
    void LineUp(Form1& f) {
        lineUp = true;
        f.Timer2.Fire();
    }
    void LineDown(Form1& f) {
        lineUp = false;
        f.Timer2.Fire();
    }
    // A call of the given seconds, the clock standing still, then the drop.
    void MakeCall(Form1& f, int seconds) {
        LineUp(f);
        for (int i = 0; i < seconds; ++i) f.Timer1.Fire();
        LineDown(f);
    }

    bool lineUp = false;
};

}  // namespace lt::test
