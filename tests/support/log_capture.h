#pragma once
// Every log line of the program's categories written while a capture lives.
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace lt::test {

class LogCapture {
  public:
    LogCapture() {
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("linetick.*=true"));
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& msg) { lines() << msg; });
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static QStringList& lines() {
        static QStringList all;  // the message handler takes no context
        return all;
    }

  private:
    QtMessageHandler previous_ = nullptr;
};

}  // namespace lt::test
