// Notices through org.freedesktop.Notifications, the tray's balloon or the log.
#include "platform/desktop_notify.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "platform/log.h"
#include "platform/seams.h"
#include "platform/shellnotify.h"

namespace lt {
namespace {

// Delivers a notice by the first route that works: a callback in the current Seams, the session
// bus notification service, the tray balloon, and last a log line. ShowNotice picks the route.
// ShowWithoutTheService is the shared fallback, reached at once when the bus has no service and
// later from the reply handler when the service answers with an error. The bus route therefore
// needs a running event loop before its outcome is known.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Whether the bus has the service: running now, or one the bus starts on the first call,
// as many desktops start theirs.
bool ServiceOnBus(const QDBusConnection& bus) {
    const QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon) return false;
    // A failed query yields false here and falls through to the list of startable services.
    if (daemon->isServiceRegistered(kService).value()) return true;
    const QDBusReply<QStringList> startable = daemon->activatableServiceNames();
    return startable.isValid() && startable.value().contains(kService);
}

void ShowWithoutTheService(const QString& summary, const QString& body) {
    if (ShowTrayBalloon(summary, body)) {
        qCInfo(lcShell).noquote() << "notice shown at the tray icon:" << summary;
        return;
    }
    qCWarning(lcShell).noquote() << "nothing on this desktop shows notices:" << summary << "-"
                                 << body;
}

}  // namespace

void ShowNotice(const QString& summary, const QString& body) {
    if (const Seams* seams = CurrentSeams(); seams && seams->notice) {
        seams->notice(summary, body);
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The reply handler needs an application object as its context, so without one the bus is not
    // used even if the service is there.
    if (!app || !ServiceOnBus(bus)) {
        ShowWithoutTheService(summary, body);
        return;
    }
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("linetick")}};
    // In the order Notify takes them: application name, id to replace (0 for a new notice), icon,
    // summary, body, actions, hints and timeout, where -1 leaves the duration to the service.
    notify << QStringLiteral("Linetick") << 0u << QStringLiteral("linetick") << summary << body
           << QStringList() << hints << -1;
    // Not waited for: a slow service must not hold up the session clock.
    auto* reply = new QDBusPendingCallWatcher(bus.asyncCall(notify), app);
    // The texts are captured by value because the reply arrives after ShowNotice has returned.
    QObject::connect(reply, &QDBusPendingCallWatcher::finished, app,
                     [summary, body](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         const QDBusPendingReply<uint> id = *call;
                         if (!id.isError()) {
                             qCInfo(lcShell).noquote()
                                 << "notice" << id.value() << "sent to the desktop:" << summary;
                             return;
                         }
                         qCWarning(lcShell).noquote() << "the notification service refused"
                                                      << summary << "-" << id.error().message();
                         ShowWithoutTheService(summary, body);
                     });
}

}  // namespace lt
