// The test's own session bus and its stand-in notification service, run as a Python script.
#include "tests/support/notification_bus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <optional>

namespace lt::test {
namespace {

// Only the service directory of the test: whatever the machine has installed is never
// started in its place.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%1</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Compares bytes with bytes: the UTF-8 form can be longer than the text's count of characters.
bool WriteFile(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
}

}  // namespace

// Only a missing dbus-run-session gives a null result. The EXPECTs further down fail the test
// without leaving the function, so the caller then still gets an object, whose address may be
// empty.
std::unique_ptr<NotificationBus> NotificationBus::Start(Service service, std::string* whyNot) {
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (runSession.isEmpty()) {
        *whyNot = "no dbus-run-session on this machine (package dbus-bin)";
        return nullptr;
    }
    std::unique_ptr<NotificationBus> bus(new NotificationBus);
    const QString dir = bus->dir_.path();
    bus->record_ = dir + QStringLiteral("/notify.jsonl");
    const QString python = QStringLiteral(LINETICK_DBUS_PYTHON);
    const QString script = QStringLiteral(LINETICK_NOTIFICATION_SERVICE);
    const QString services = dir + QStringLiteral("/services");
    const QString config = dir + QStringLiteral("/bus.conf");
    EXPECT_TRUE(QDir().mkpath(services));
    EXPECT_TRUE(WriteFile(config, QString::fromLatin1(kBusConfig).arg(services)));
    // The bus can run the script itself through this service file, with --started, beside the copy
    // the session runs with --no-name. Both are given the same record file, so Records() reads
    // them as one.
    if (service == Service::OnDemand) {
        EXPECT_TRUE(WriteFile(services + QStringLiteral("/org.freedesktop.Notifications.service"),
                              QStringLiteral("[D-BUS Service]\n"
                                             "Name=org.freedesktop.Notifications\n"
                                             "Exec=%1 %2 %3 --started\n")
                                  .arg(python, script, bus->record_)));
    }
    bus->session_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--config-file=") + config, QStringLiteral("--"), python,
                     script, bus->record_};
    if (service == Service::OnDemand) args << QStringLiteral("--no-name");
    bus->session_.start(runSession, args);
    EXPECT_TRUE(bus->session_.waitForStarted(10000)) << bus->session_.errorString().toStdString();
    // A running service is up once it owns the name. On demand nobody owns it yet, so a "bus"
    // record of any value will do, which the invalid QVariant stands for.
    const bool up = service == Service::Running
                        ? bus->WaitForRecord(QStringLiteral("owned"), true, 15000)
                        : bus->WaitForRecord(QStringLiteral("bus"), QVariant(), 15000);
    EXPECT_TRUE(up) << "the stand-in notification service did not come up";
    for (const QVariantMap& r : bus->Records())
        if (r.contains(QStringLiteral("bus"))) bus->address_ = r[QStringLiteral("bus")].toString();
    return bus;
}

NotificationBus::~NotificationBus() {
    // The end of its input is the first sign to stop; the kill comes only after ten seconds. The
    // session should be gone before dir_ is destroyed, as the record lies in that folder.
    session_.closeWriteChannel();
    if (!session_.waitForFinished(10000)) {
        session_.kill();
        session_.waitForFinished(5000);
    }
}

std::vector<QVariantMap> NotificationBus::Records() const {
    std::vector<QVariantMap> records;
    QFile f(record_);
    // The script may not have made the file yet; that reads as no records, and the waiting methods
    // simply look again.
    if (!f.open(QIODevice::ReadOnly)) return records;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // Drops the empty piece after the last newline, and also a line caught half written, which
        // a later reading finds whole.
        if (doc.isObject()) records.push_back(doc.object().toVariantMap());
    }
    return records;
}

bool NotificationBus::WaitForRecord(const QString& key, const QVariant& value,
                                    int timeoutMs) const {
    QElapsedTimer t;
    t.start();
    for (;;) {
        // The last record of the key: a name taken, let go of and taken again is owned.
        std::optional<QVariant> last;
        for (const QVariantMap& r : Records())
            if (r.contains(key)) last = r[key];
        // An invalid value asks only that the key has been recorded. The look comes before the
        // clock is checked, so even a timeout of 0 gets one.
        if (last && (!value.isValid() || *last == value)) return true;
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(10);
    }
}

std::vector<NotificationBus::Notify> NotificationBus::Calls() const {
    std::vector<Notify> calls;
    // Other records, such as "owned" and "bus", share the file and are skipped. A field missing
    // from a call becomes 0 or empty, as an invalid QVariant converts to that.
    for (const QVariantMap& r : Records()) {
        if (!r.contains(QStringLiteral("notify"))) continue;
        const QVariantMap n = r[QStringLiteral("notify")].toMap();
        calls.push_back(
            {n[QStringLiteral("app")].toString(), n[QStringLiteral("replaces")].toUInt(),
             n[QStringLiteral("icon")].toString(), n[QStringLiteral("summary")].toString(),
             n[QStringLiteral("body")].toString(), n[QStringLiteral("actions")].toStringList(),
             n[QStringLiteral("hints")].toMap(), n[QStringLiteral("timeout")].toInt()});
    }
    return calls;
}

bool NotificationBus::WaitForCalls(std::size_t count, int timeoutMs) const {
    QElapsedTimer t;
    t.start();
    // Reads the whole record anew on each round, so calls made before the wait count too, and a
    // count of 0 is met at once.
    while (Calls().size() < count) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(10);
    }
    return true;
}

// The order goes through the session's input, and the answer is read from the record. After a
// start with "owned" true, SetOwned(false) waits until a later false is the last such record;
// asking for the state already recorded returns without waiting for a new one.
bool NotificationBus::SetOwned(bool owned) {
    session_.write(owned ? "own\n" : "release\n");
    // Pushes the order out here, as no event loop needs to be running to send it.
    session_.waitForBytesWritten(5000);
    return WaitForRecord(QStringLiteral("owned"), owned, 10000);
}

}  // namespace lt::test
