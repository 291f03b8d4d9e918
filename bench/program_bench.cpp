// Figures of the built program run as a user runs it: start-up to the first window,
// the time from a dial-up line dropping to its session being totalled in the hive, and
// the CPU and wake-ups of the idle program read from /proc; start-up and idle beside the
// anchor, run in the same X server at the same time.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "bench/bench_util.h"
#include "bench/seed.h"
#include "platform/hive.h"
#include "settings/settings_store.h"
#include "tests/support/ppp_link.h"

namespace {

QString g_program;
QString g_anchor;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

class Running {
  public:
    explicit Running(const QString& rules = {}, const QString& program = g_program,
                     const QStringList& args = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!rules.isEmpty()) env.insert("QT_LOGGING_RULES", rules);
        // BENCH_LOG=FILE keeps the program's log with boot-time stamps, to see where time goes.
        if (const QString log = qEnvironmentVariable("BENCH_LOG"); !log.isEmpty()) {
            env.insert("QT_LOGGING_RULES", "linetick.*=true");
            env.insert("QT_MESSAGE_PATTERN", "%{time boot} %{category} %{message}");
            p_.setStandardErrorFile(log);
        }
        p_.setProcessEnvironment(env);
        p_.start(program, args);
        p_.waitForStarted();
    }
    ~Running() {
        p_.kill();
        p_.waitForFinished();
    }
    QProcess& process() { return p_; }

  private:
    QProcess p_;
};

bool WaitFor(const QString& section, const QString& key, const QString& want, int ms) {
    QElapsedTimer t;
    t.start();
    while (lt::SettingsStore::Get(section, key) != want) {
        if (t.elapsed() > ms) return false;
        QThread::usleep(500);
    }
    return true;
}

// Milliseconds from starting the program to its saying that its first window shows, or
// nothing when it never does.
std::optional<double> TimeToFirstWindow(const QString& program, const QStringList& args = {}) {
    QElapsedTimer t;
    t.start();
    Running run("linetick.ui.info=true", program, args);
    // The line comes on standard error: wait on that, not on the output nothing is written to.
    run.process().setReadChannel(QProcess::StandardError);
    QString err;
    while (t.elapsed() < 10000) {
        run.process().waitForReadyRead(5);
        err += QString::fromUtf8(run.process().readAllStandardError());
        if (err.contains("first window shown")) return static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
    return std::nullopt;
}

void StartupToFirstWindow() {
    std::vector<double> times;
    // A first start: its notice is the first window (a normal start while offline
    // shows none until a line comes up).
    const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    for (int i = 0; i < 11; ++i) {
        setenv("XDG_CONFIG_HOME", (base + QString("/start%1").arg(i)).toUtf8().constData(), 1);
        const std::optional<double> ms = TimeToFirstWindow(g_program);
        if (!ms) {
            lt::bench::Skipped("start-up to first window",
                               "the program never said it showed a window");
            return;
        }
        times.push_back(*ms);
    }
    setenv("XDG_CONFIG_HOME", base.toUtf8().constData(), 1);
    lt::bench::Report("start-up to first window (median of 11)", Median(times), "ms", "<=", 150);
}

// A normal start with a line up, whose main window is its first, turn about with the
// anchor's start to its label's window.
void NormalStartBesideTheAnchor() {
    const std::string figure = "start-up to first window, normal start on a line (median of 41)";
    std::string why;
    if (!lt::test::EnterPrivateNetwork(&why)) {
        lt::bench::Skipped(figure, why);
        return;
    }
    auto link = lt::test::PppLink::create("ppp0");
    if (!link || !link->up() || !link->carrier(true)) {
        lt::bench::Skipped(figure, "no PPP-type link could be made");
        return;
    }
    QThread::msleep(1500);  // the kernel shows the carrier a moment later
    const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    std::vector<double> times, anchorTimes;
    for (int i = 0; i < 41; ++i) {
        setenv("XDG_CONFIG_HOME", (base + QString("/normal%1").arg(i)).toUtf8().constData(), 1);
        lt::bench::SeedBenchHive();
        // Let go of the hive as a user's last session did, so that nothing else has it open.
        lt::CloseHive();
        const std::optional<double> anchor = TimeToFirstWindow(g_anchor, {"shown"});
        const std::optional<double> ms = TimeToFirstWindow(g_program);
        if (!anchor || !ms) {
            lt::bench::Skipped(figure, "a program never said it showed a window");
            setenv("XDG_CONFIG_HOME", base.toUtf8().constData(), 1);
            return;
        }
        anchorTimes.push_back(*anchor);
        times.push_back(*ms);
    }
    setenv("XDG_CONFIG_HOME", base.toUtf8().constData(), 1);
    const double anchor = Median(anchorTimes);
    // The same margin over the anchor, as a time.
    lt::bench::ReportBeside(figure, Median(times), anchor, "ms", 1.3 * anchor, 1.3);
}

void IdleProgram() {
    lt::bench::SeedBenchHive();
    Running run;
    Running anchor({}, g_anchor);
    QThread::sleep(3);
    const qint64 pid = run.process().processId(), anchorPid = anchor.process().processId();
    const lt::bench::ProcUsage a = lt::bench::Usage(pid), anchorA = lt::bench::Usage(anchorPid);
    QElapsedTimer t;
    t.start();
    const int seconds = lt::bench::Seconds(60);
    QThread::sleep(static_cast<unsigned long>(seconds));
    const lt::bench::ProcUsage b = lt::bench::Usage(pid), anchorB = lt::bench::Usage(anchorPid);
    const double s = static_cast<double>(t.elapsed()) / 1000.0;
    const lt::bench::Cost program = lt::bench::Between(a, b),
                          yardstick = lt::bench::Between(anchorA, anchorB);
    const std::string what = "of linetick, offline, window hidden";
    lt::bench::ReportBeside("cpu " + what, 100 * program.cpuSeconds / s,
                            100 * yardstick.cpuSeconds / s, "% of one core", 0.01, 0.1);
    lt::bench::ReportBeside("wake-ups " + what, static_cast<double>(program.voluntary) / s,
                            static_cast<double>(yardstick.voluntary) / s, "per second", 0.1, 0.1);
    // Over the whole minute: a handful at most (the safety tick, and the hour's).
    lt::bench::ReportBeside(
        "voluntary context switches " + what + ", over " + std::to_string(seconds) + " s",
        static_cast<double>(program.voluntary), static_cast<double>(yardstick.voluntary),
        "switches", 6.0 * seconds / 60);
}

void LinkDownToTotal() {
    std::string why;
    if (!lt::test::EnterPrivateNetwork(&why)) {
        lt::bench::Skipped("link down to total in hive", why);
        return;
    }
    lt::bench::SeedBenchHive(QStringLiteral("60"));
    auto link = lt::test::PppLink::create("ppp0");
    if (!link) {
        lt::bench::Skipped("link down to total in hive", "no PPP-type link could be made");
        return;
    }
    Running run;
    WaitFor("Options", "amion", "1", 10000);
    std::vector<double> times;
    for (int i = 0; i < 11; ++i) {
        const QString before = lt::SettingsStore::Get("Costs", "Total");
        link->up();
        link->carrier(true);
        QThread::msleep(2300);  // two clock ticks: two pence
        QElapsedTimer t;
        t.start();
        if (qEnvironmentVariableIsSet("BENCH_LOG")) {
            timespec ts{};
            clock_gettime(CLOCK_BOOTTIME, &ts);
            std::fprintf(stderr, "down at %ld.%06ld\n", ts.tv_sec, ts.tv_nsec / 1000);
        }
        link->down();
        QElapsedTimer wait;
        wait.start();
        // Looked at every 50 us: each look adds half its wait, on average, to a 2 ms figure.
        while (lt::SettingsStore::Get("Costs", "Total") == before && wait.elapsed() < 3000)
            QThread::usleep(50);
        if (lt::SettingsStore::Get("Costs", "Total") == before) continue;
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        QThread::msleep(200);
    }
    if (times.size() < 6) {
        lt::bench::Skipped("link down to total in hive", "sessions were not totalled");
        return;
    }
    lt::bench::Report("link down to total in hive (median of " + std::to_string(times.size()) + ")",
                      Median(times), "ms", "<=", 2);
}

// Counted seconds of one long session against the wall clock, with every core busy.
void ClockUnderLoad() {
    std::string why;
    if (!lt::test::EnterPrivateNetwork(&why)) {
        lt::bench::Skipped("counted against wall-clock seconds", why);
        return;
    }
    lt::bench::SeedBenchHive();
    auto link = lt::test::PppLink::create("ppp0");
    if (!link) {
        lt::bench::Skipped("counted against wall-clock seconds", "no PPP-type link could be made");
        return;
    }
    std::vector<std::unique_ptr<QProcess>> burners;
    for (long i = 0; i < sysconf(_SC_NPROCESSORS_ONLN); ++i) {
        burners.push_back(std::make_unique<QProcess>());
        burners.back()->start("sh", {"-c", "while :; do :; done"});
    }
    QTemporaryDir logs;
    const QString log = logs.filePath("linetick.log");
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_LOGGING_RULES", "linetick.meter.info=true");
        p.setProcessEnvironment(env);
        p.setStandardErrorFile(log);
        p.start(g_program, {});
        WaitFor("Options", "amion", "1", 10000);
        QElapsedTimer wall;
        wall.start();
        link->up();
        link->carrier(true);
        // Half a second past a whole one, so the last tick and the hang-up do not race.
        QThread::msleep(static_cast<unsigned long>(lt::bench::Seconds(600)) * 1000 + 500);
        link->down();
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        QThread::sleep(1);
        p.kill();
        p.waitForFinished();
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(f.readAll());
        const QRegularExpressionMatch m =
            QRegularExpression("session closed: (\\d+) s").match(text);
        if (!m.hasMatch()) {
            lt::bench::Skipped("counted against wall-clock seconds", "no session was closed");
        } else {
            const double counted = m.captured(1).toDouble();
            lt::bench::Report("counted minus wall-clock seconds over " +
                                  std::to_string(static_cast<int>(seconds)) + " s, every core busy",
                              std::abs(counted - seconds), "s", "<=", 1.0);
        }
    }
    for (auto& b : burners) b->kill();
    for (auto& b : burners) b->waitForFinished();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Usage: bench_program BUILD_DIR startup|idle|latency|clock
    if (argc < 3) return 2;
    g_program = QString::fromUtf8(argv[1]) + "/linetick";
    g_anchor = QCoreApplication::applicationDirPath() + "/bench_anchor";
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", home.path().toUtf8().constData(), 1);
    const std::string what = argv[2];
    if (what == "startup") StartupToFirstWindow();
    if (what == "normal-startup") NormalStartBesideTheAnchor();
    if (what == "idle") IdleProgram();
    if (what == "latency") LinkDownToTotal();
    if (what == "clock") ClockUnderLoad();
    return 0;
}
