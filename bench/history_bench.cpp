// The "Call History" window's opening with a long history kept: from asking for the
// window to its first painting, with 100,000 calls in the hive (a month of them shown).
#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/seed.h"
#include "platform/call_history.h"
#include "platform/clock.h"
#include "platform/hive.h"
#include "platform/instances.h"
#include "platform/registry.h"
#include "shell/call_history.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKept = 100000;
constexpr std::int64_t kSpacing = 600;         // a call every ten minutes: 694 days
constexpr std::int64_t kLastEnd = 1798740000;  // 2026-12-31 20:00:00 UTC
constexpr int kOpenings = 21;

lt::history::Call KeptCall(std::int64_t i) {
    lt::history::Call c;
    c.endUtc = kLastEnd - (kKept - 1 - i) * kSpacing;
    c.seconds = 60 + i % 500;
    c.startUtc = c.endUtc - c.seconds;
    c.minutes = static_cast<double>(c.seconds) / 60;
    c.callType = i % 3 == 0 ? "WeekEnd" : "WeekDay-Peak";
    c.rate = "4";
    c.cost = static_cast<double>(c.seconds) / 15;
    if (i % 1000 == 999) {
        c.ending = lt::history::Ending::Clear;
        c.clearedPence = 1234;
    } else if (i % 500 == 499) {
        c.ending = lt::history::Ending::ProgramEnded;
    } else {
        c.addedPence = static_cast<std::int64_t>(c.cost);
    }
    return c;
}

// Lets events run until the window is on the screen.
void UntilExposed(QWidget& w) {
    while (!w.windowHandle() || !w.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char** argv) {
    // A hive of its own, never the user's.
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", home.path().toUtf8().constData(), 1);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    lt::bench::SeedBenchHive();
    lt::RegRunInTransaction([] {
        for (int i = 0; i < kKept; ++i) {
            lt::history::Call c = KeptCall(i);
            lt::history::CallStore().Record(&c);
        }
    });

    lt::Instances owner;
    owner.seams.msgBox = [](const QString&) {};
    // The evening of the last call, so the month shown is a whole one.
    owner.seams.now = [] { return lt::LocalAt(static_cast<std::time_t>(kLastEnd)); };

    std::vector<double> times;
    int rows = 0;
    for (int i = 0; i < kOpenings; ++i) {
        const auto start = Clock::now();
        CallHistory& w = owner.Open<CallHistory>();
        UntilExposed(w);
        w.repaint();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        rows = w.model.rowCount();
        owner.Unload<CallHistory>();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double first = times.front();
    std::nth_element(times.begin(), times.begin() + kOpenings / 2, times.end());
    const std::string note = "from asking to painted, " + std::to_string(rows) +
                             " rows of one month shown, " + std::to_string(kOpenings) + " openings";
    lt::bench::Report("call_history_open_with_100000_calls_median", times[kOpenings / 2], "ms",
                      "<=", 250, note);
    lt::bench::Report("call_history_first_open_with_100000_calls", first, "ms", "<=", 1000,
                      "the first opening of the process");
    lt::CloseHive();
    return 0;
}
