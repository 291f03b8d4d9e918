#pragma once
// The built linetick, run as a process of its own with the test's XDG_CONFIG_HOME.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "tests/support/seed.h"

namespace lt::test {

class Program {
  public:
    // Starts linetick on the offscreen platform with every linetick log category on.
    // extraEnv holds NAME=VALUE to set and NAME alone to unset; args go on its command line.
    // The end signals start at their default actions, whatever the test runner ignores.
    explicit Program(const QStringList& extraEnv = {}, const QStringList& args = {});
    // The same for the linetick at path, such as an installed one.
    Program(const QString& path, const QStringList& extraEnv, const QStringList& args);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Everything it wrote to standard error so far.
    QString log();
    bool waitForLog(const QString& text, int timeoutMs);
    int countInLog(const QString& text);
    // Its exit status, or -1 when it did not end in time.
    int waitForExit(int timeoutMs);
    void kill();
    // Sends it a signal.
    void signal(int number);
    qint64 pid() const { return process_.processId(); }

  private:
    QProcess process_;
    QString logFile_;
    static inline int count_ = 0;
};

// Waits until done() holds; false when it does not in time.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
// Waits until the setting reads want; false when it does not in time.
bool WaitForSetting(const QString& section, const QString& key, const QString& want, int timeoutMs);
void Sleep(int ms);

}  // namespace lt::test
