/*
 * Finds the running test's folders through the environment and runs other programs under a time
 * limit, collecting what they print.
 */
#include "tests/support/test_env.h"

#include <QProcess>
#include <cstdlib>

namespace lt::test {

std::string ConfigHome() {
    const char* v = std::getenv("XDG_CONFIG_HOME");
    return v ? v : "";
}

std::string HiveFile() {
    return ConfigHome() + "/linetick/registry.db";
}

std::string BuildDir() {
    const char* v = std::getenv("LINETICK_BUILD_DIR");
    return v ? v : LINETICK_BUILD_DIR;
}

// Failures are negative, apart from a normal exit code: -1 not started, -2 killed at the time
// limit, -3 crashed.
int Run(const QString& program, const QStringList& args, QString* out, QString* err,
        int timeoutMs) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs)) return -1;
    // The program sees the end of its input at once and cannot wait for more.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

}  // namespace lt::test
