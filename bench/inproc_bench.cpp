// CPU, wake-ups and hive commits of the program's own windows, timers and layers,
// run in this process as the program runs them: idle offline and online, with the
// main window minimised or shown, and with the call-charges and password windows open.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/bench_util.h"
#include "bench/seed.h"
#include "dialogs/form2.h"
#include "dialogs/passcontrol.h"
#include "meter/main_window.h"
#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/registry.h"
#include "platform/xdg_paths.h"
#include "tests/support/hive_watch.h"
#include "tests/support/ppp_link.h"

namespace {

struct Usage {
    double cpuSeconds;
    long voluntarySwitches;
};

Usage Now() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);  // every thread, to the nanosecond
    return {static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9, ru.ru_nvcsw};
}

void Measure(const std::string& name, int seconds, bool watchCommits) {
    // Let start-up settle first.
    QEventLoop settle;
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();

    lt::test::HiveWatch watch(lt::HivePath());
    long commits = 0;
    double pollerSeconds = 0;  // the benchmark's own work, taken off the program's figure
    const auto poll = [&] {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        if (watch.Committed()) ++commits;
        watch.Reset();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        pollerSeconds += static_cast<double>(end.tv_sec - start.tv_sec) +
                         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    };
    QTimer poller;
    if (watchCommits) {
        QObject::connect(&poller, &QTimer::timeout, poll);
        poller.start(1000);  // one poll a second adds one wake-up; it is not counted below
    }
    const Usage before = Now();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    const Usage after = Now();
    const double cpu = 100.0 * (after.cpuSeconds - before.cpuSeconds - pollerSeconds) / elapsed;
    double wakeups =
        static_cast<double>(after.voluntarySwitches - before.voluntarySwitches) / elapsed;
    if (watchCommits) {
        poll();
        wakeups -= 1.0;  // the benchmark's own poller
    }
    lt::bench::Report("cpu " + name, cpu, "% of one core", "<=", 0.3);
    lt::bench::Report("wake-ups " + name, wakeups, "per second", "<=", 25);
    if (watchCommits)
        lt::bench::Report("hive commits " + name, static_cast<double>(commits) / elapsed,
                          "per second", "<=", 0);
}

}  // namespace

int main(int argc, char** argv) {
    // Usage: bench_inproc offline|online [shown] [dialogs]
    const bool online = argc > 1 && std::strcmp(argv[1], "online") == 0;
    bool shown = false, dialogs = false;
    for (int i = 2; i < argc; ++i) {
        shown |= std::strcmp(argv[i], "shown") == 0;
        dialogs |= std::strcmp(argv[i], "dialogs") == 0;
    }
    const std::string name = std::string(online ? "online" : "offline") +
                             (shown ? ", window shown" : ", window hidden") +
                             (dialogs ? ", Bill Options and Password Control open" : "");
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", home.path().toUtf8().constData(), 1);

    std::optional<lt::test::PppLink> link;
    if (online) {
        std::string why;
        if (!lt::test::EnterPrivateNetwork(&why)) {
            lt::bench::Skipped("cpu " + name, why);
            return 0;
        }
        link = lt::test::PppLink::create("ppp0");
        if (!link || !link->up() || !link->carrier(true)) {
            lt::bench::Skipped("cpu " + name, "no PPP-type link could be made");
            return 0;
        }
    }

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    lt::bench::SeedBenchHive();
    lt::Instances instances;
    // Nobody is there to answer a box (the running-cost report when the windows go at the end).
    instances.seams.msgBox = [](const QString&) {};
    // As on a desktop with a tray: offline, the minimised main window is hidden.
    instances.seams.trayAvailable = [] { return true; };
    Form1& main = instances.Get<Form1>();
    if (shown) {
        main.show();
        lt::SetWindowState(&main, 0);
    }
    if (dialogs) {
        instances.Open<Form2>();
        instances.Open<Passcontrol>();
    }
    Measure(name, lt::bench::Seconds(60), dialogs);
    return 0;
}
