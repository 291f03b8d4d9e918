#pragma once
// Helpers every test shares.
#include <QString>
#include <QStringList>
#include <string>

namespace lt::test {
// The temporary XDG_CONFIG_HOME of the running test.
std::string ConfigHome();
// The hive file of the running test.
std::string HiveFile();
// The build folder (holds linetick and linetick-reg).
std::string BuildDir();
// Runs a program and returns its exit status; its output goes to out.
int Run(const QString& program, const QStringList& args, QString* out = nullptr,
        QString* err = nullptr, int timeoutMs = 30000);
}  // namespace lt::test
