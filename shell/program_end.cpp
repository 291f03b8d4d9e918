// The desktop's ends (end signals, the session manager) onto the unattended shutdown.
#include "shell/program_end.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <cstring>

#include "meter/main_window.h"
#include "platform/end_signals.h"
#include "platform/instances.h"
#include "platform/log.h"
#include "platform/program.h"

namespace lt {
namespace {

// The main window's shutdown steps without their message box, if it is loaded.
void ShutdownUnattended() {
    if (Instances* owner = Instances::Current()) {
        if (Form1* main = owner->Find<Form1>()) main->ShutdownUnattended();
    }
}

// The session manager's "die" reaches the program as the application's Quit; Qt would then
// close every window, the program's own close of the main window, with its message box.
class QuitWatch : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != qApp || event->type() != QEvent::Quit) return false;
        EndUnattended(QStringLiteral("told to quit"));
        return true;
    }
};

}  // namespace

void EndUnattended(const QString& why) {
    qCInfo(lcShell).noquote() << "ending:" << why;
    ShutdownUnattended();
    EndAtOnce(0);
}

void EndOnDesktopRequest(QGuiApplication& app, EndSignals& endSignals) {
    // All of it goes with endSignals, which main() keeps for the program's life.
    QObject::connect(&endSignals, &EndSignals::received, &endSignals,
                     [](int signal) { EndUnattended(QString::fromLocal8Bit(strsignal(signal))); });

    // The program starts with the desktop through its autostart entry, if at all; a
    // restart by the session manager would make a second copy.
    QObject::connect(&app, &QGuiApplication::saveStateRequest, &endSignals,
                     [](QSessionManager& m) { m.setRestartHint(QSessionManager::RestartNever); });
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &endSignals, [&endSignals](QSessionManager& m) {
            m.setRestartHint(QSessionManager::RestartNever);
            // Never cancelled and nothing to ask. The end waits until the session manager
            // has had its answer, and the restart hint with it.
            qCInfo(lcShell) << "the session manager commits the session: ending";
            QMetaObject::invokeMethod(
                &endSignals, [] { EndUnattended(QStringLiteral("the desktop session ends")); },
                Qt::QueuedConnection);
        });
    app.installEventFilter(new QuitWatch(&endSignals));
}

}  // namespace lt
