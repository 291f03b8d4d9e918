#pragma once
// A session bus of a test's own, made by dbus-run-session, with a stand-in for the
// desktop's notification service on it: the Notify calls that reach it are read back.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lt::test {

class NotificationBus {
  public:
    enum class Service {
        Running,   // owns org.freedesktop.Notifications from the start
        OnDemand,  // started by the bus on the first call to that name
    };
    struct Notify {
        QString app;
        uint replaces = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    // Nothing, with the reason in whyNot, where the machine has no dbus-run-session.
    // Fails the test when the bus or the service does not come up.
    static std::unique_ptr<NotificationBus> Start(Service service, std::string* whyNot);
    // Ends the service, and the bus with it.
    ~NotificationBus();
    NotificationBus(const NotificationBus&) = delete;
    NotificationBus& operator=(const NotificationBus&) = delete;

    // The value for DBUS_SESSION_BUS_ADDRESS.
    const QString& Address() const { return address_; }
    // Every Notify call the service took, in order.
    std::vector<Notify> Calls() const;
    // Waits until at least count calls came; false when they do not in time.
    bool WaitForCalls(std::size_t count, int timeoutMs) const;
    // The running service lets go of its name, or takes it again; true once it has.
    bool SetOwned(bool owned);

  private:
    NotificationBus() = default;
    // The lines of the service's record, one JSON object each.
    std::vector<QVariantMap> Records() const;
    bool WaitForRecord(const QString& key, const QVariant& value, int timeoutMs) const;

    QTemporaryDir dir_;
    QString record_;
    QProcess session_;
    QString address_;
};

}  // namespace lt::test
