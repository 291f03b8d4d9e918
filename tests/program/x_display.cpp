// Xvfb, openbox and wmctrl for the whole-program tests.
#include "tests/program/x_display.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include "tests/support/test_env.h"

namespace lt::test {
namespace {

// Runs wmctrl on display; its exit status, and its output in out.
int Wmctrl(const QString& display, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Changes only the child's environment, so the test process keeps its own DISPLAY.
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start("wmctrl", args);
    // Also reached when wmctrl could not be started. The result is then -1 and out is left as it
    // was.
    if (!p.waitForFinished(10000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    // The exit code means nothing after a crash, so that case gives -1 as well.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

bool XDisplay::Start(bool windowManager, std::string* whyNot) {
    // All three tools are required even when no window manager is asked for.
    for (const char* tool : {"Xvfb", "openbox", "wmctrl"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            *whyNot = std::string(tool) + " is not installed (packaging/debian-build-deps.txt)";
            return false;
        }
    }
    // Xvfb picks a free display and writes its number to standard output when it is ready.
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    // One clock covers both waits: if the server takes 4 seconds, openbox has about 11 left.
    QElapsedTimer t;
    t.start();
    while (!server_.canReadLine() && t.elapsed() < 15000) server_.waitForReadyRead(100);
    // The line "12" with its newline becomes "12", and the display name ":12". Nothing read in
    // time leaves it empty.
    const QString number = QString::fromLatin1(server_.readLine()).trimmed();
    if (number.isEmpty()) {
        *whyNot = "Xvfb did not start: " + server_.readAllStandardError().toStdString();
        return false;
    }
    name_ = ':' + number;
    if (!windowManager) return true;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", name_);
    windowManager_.setProcessEnvironment(env);
    windowManager_.setStandardOutputFile(QProcess::nullDevice());
    windowManager_.setStandardErrorFile(QProcess::nullDevice());
    windowManager_.start("openbox", {});
    // wmctrl -m answers once a window manager runs.
    while (Wmctrl(name_, {"-m"}) != 0) {
        if (t.elapsed() > 15000) {
            *whyNot = "openbox did not start on " + name_.toStdString();
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// The window manager goes first, while its server is still there. Each process gets 5 seconds to
// end by itself before it is killed.
XDisplay::~XDisplay() {
    for (QProcess* p : {&windowManager_, &server_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

std::vector<XDisplay::Window> XDisplay::WindowsOf(qint64 pid) const {
    QString out;
    // A failed wmctrl and a process without windows both give an empty list, so callers cannot
    // tell them apart.
    if (Wmctrl(name_, {"-lp"}, &out) != 0) return {};
    // id, desktop, pid, machine, then the caption (which may hold blanks).
    std::vector<Window> windows;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        // "0x00800003 0 4321 host Quit or Just" gives pid 4321 from f[2] and the caption "Quit or
        // Just" from f[4] on. Runs of blanks within a caption shrink to one, and a line with just
        // four fields has an empty caption.
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() < 4 || f[2].toLongLong() != pid) continue;
        windows.push_back({f[0], f.size() > 4 ? f.mid(4).join(' ') : QString()});
    }
    return windows;
}

bool XDisplay::Close(const QString& id) const {
    // -i makes wmctrl take id as a window id instead of a title. True means that the request was
    // sent: the window may refuse and stay open.
    return Wmctrl(name_, {"-i", "-c", id}) == 0;
}

}  // namespace lt::test
