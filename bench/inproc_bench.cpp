// CPU, wake-ups and hive commits of the program's own windows, timers and layers, run in
// this process as the program runs them, each beside the anchor measured over the same
// seconds in the same X server: idle offline or online, with the main window minimised or
// shown, and with "dialogs" then again with the call-charges and password windows open.
//
//   bench_inproc offline|online [shown] [dialogs]
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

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

using lt::bench::Between;
using lt::bench::ProcUsage;
using lt::bench::Usage;

// The targets of a state: at most so many per second and per cent of a core, and at most
// so many times the anchor's.
struct Targets {
    double wakeups, cpu, ratio;
};

Targets TargetsFor(bool online, bool shown) {
    if (!online) return {0.1, 0.01, 0.1};
    if (!shown) return {1.6, 0.03, 1.6};
    return {3.5, 0.08, 1.6};
}

struct Figures {
    double wakeups = 0, cpu = 0;              // this program, per second and % of a core
    double anchorWakeups = 0, anchorCpu = 0;  // the anchor's, over the same seconds
    bool committed = false;                   // anything committed to the hive meanwhile
    double seconds = 0;
};

void Run(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The program is measured from a thread of its own that is left out of the sums, so that
// the measuring neither wakes the program nor costs it anything.
Figures Measure(qint64 anchor, int seconds) {
    Run(2000);  // let what came before settle
    lt::test::HiveWatch hive(lt::HivePath());
    Figures f;
    QEventLoop loop;
    std::thread measure([&] {
        const long self = static_cast<long>(getpid()), me = static_cast<long>(gettid());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the loop is waiting
        const ProcUsage self0 = Usage(self, me), anchor0 = Usage(anchor);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const ProcUsage self1 = Usage(self, me), anchor1 = Usage(anchor);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const lt::bench::Cost program = Between(self0, self1),
                              yardstick = Between(anchor0, anchor1);
        f.wakeups = static_cast<double>(program.voluntary) / f.seconds;
        f.cpu = 100.0 * program.cpuSeconds / f.seconds;
        f.anchorWakeups = static_cast<double>(yardstick.voluntary) / f.seconds;
        f.anchorCpu = 100.0 * yardstick.cpuSeconds / f.seconds;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    measure.join();
    f.committed = hive.Committed();
    return f;
}

void ReportState(const std::string& name, const Figures& f, const Targets& t,
                 std::optional<double> ratio) {
    lt::bench::ReportBeside("wake-ups " + name, f.wakeups, f.anchorWakeups, "per second", t.wakeups,
                            ratio);
    lt::bench::ReportBeside("cpu " + name, f.cpu, f.anchorCpu, "% of one core", t.cpu, ratio);
}

}  // namespace

int main(int argc, char** argv) {
    const bool online = argc > 1 && std::strcmp(argv[1], "online") == 0;
    bool shown = false, dialogs = false;
    for (int i = 2; i < argc; ++i) {
        shown |= std::strcmp(argv[i], "shown") == 0;
        dialogs |= std::strcmp(argv[i], "dialogs") == 0;
    }
    const std::string name =
        std::string(online ? "online" : "offline") + (shown ? ", window shown" : ", window hidden");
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
    // Detached, so that watching it costs this process nothing.
    qint64 anchor = 0;
    if (!QProcess::startDetached(QCoreApplication::applicationDirPath() + "/bench_anchor",
                                 shown ? QStringList{"shown"} : QStringList{}, {}, &anchor)) {
        lt::bench::Skipped("cpu " + name, "the anchor did not start");
        return 0;
    }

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
    const Targets targets = TargetsFor(online, shown);
    const int seconds = lt::bench::Seconds(60);
    const Figures alone = Measure(anchor, seconds);
    ReportState(name, alone, targets, targets.ratio);

    if (dialogs) {
        instances.Open<Form2>();
        instances.Open<Passcontrol>();
        const Figures open = Measure(anchor, seconds);
        const std::string withDialogs = name + ", Bill Options and Password Control open";
        // Held to no more than half a wake-up a second over the same state without them.
        ReportState(withDialogs, open, {alone.wakeups + 0.5, targets.cpu, 0}, std::nullopt);
        lt::bench::Report("wake-ups added by Bill Options and Password Control, " + name,
                          open.wakeups - alone.wakeups, "per second", "<=", 0.5);
        lt::bench::Report("hive commits " + withDialogs, open.committed ? 1 / open.seconds : 0,
                          "per second", "<=", 0, open.committed ? "at least" : "");
    }
    ::kill(static_cast<pid_t>(anchor), SIGTERM);
    return 0;
}
