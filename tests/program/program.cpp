/*
 * Runs the built linetick as a child process and watches it from outside, through its log file and
 * the settings store. The constructor sets environment, signal state and output before the start,
 * because QProcess applies them only when it starts a process. Log queries reread the whole file
 * on each call, so they still answer after the process has ended. The polling waits test their
 * condition before the clock, so one that already holds succeeds even with a timeout of 0.
 */
#include "tests/program/program.h"

#include <signal.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include "settings/settings_store.h"
#include "tests/support/test_env.h"

namespace lt::test {

Program::Program(const QStringList& extraEnv, const QStringList& args)
    : Program(QString::fromStdString(BuildDir()) + "/linetick", extraEnv, args) {}

Program::Program(const QString& path, const QStringList& extraEnv, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "linetick.*=true");
    for (const QString& kv : extraEnv) {
        // Splits at the first '=' only, so "A=b=c" sets A to "b=c".
        if (kv.contains('='))
            env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        else
            env.remove(kv);
    }
    process_.setProcessEnvironment(env);
    // Runs in the child between fork and exec. Ignored signals and the blocked mask survive exec,
    // so they must be reset here, and only with async-signal-safe calls.
    process_.setChildProcessModifier([] {
        for (const int s : {SIGTERM, SIGHUP, SIGINT}) ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });
    // A file, not a pipe: a chatty log must never block the program on a full pipe.
    logFile_ = qEnvironmentVariable("HOME") + QString("/linetick-%1.log").arg(++count_);
    process_.setStandardErrorFile(logFile_);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(path, args);
    if (!process_.waitForStarted(10000))
        qWarning() << "could not start linetick:" << process_.errorString();
}

Program::~Program() {
    kill();
}

QString Program::log() {
    QFile f(logFile_);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool Program::waitForLog(const QString& text, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!log().contains(text)) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(20);
    }
    return true;
}

int Program::countInLog(const QString& text) {
    return log().count(text);
}

int Program::waitForExit(int timeoutMs) {
    // A crash or a death by signal gives -1 as well as a timeout does, so -1 alone does not prove
    // that the program still runs.
    if (!process_.waitForFinished(timeoutMs)) return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void Program::kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
}

void Program::signal(int number) {
    // After the end processId() is 0, and kill(0, number) would signal the test runner's own
    // process group.
    if (process_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process_.processId()), number);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(20);
    }
    return true;
}

bool WaitForSetting(const QString& section, const QString& key, const QString& want,
                    int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (SettingsStore::Get(section, key) != want) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(5);
    }
    return true;
}

void Sleep(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

}  // namespace lt::test
