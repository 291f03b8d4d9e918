// Linetick: a dial-up call-cost meter that lives in the notification area.
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QWidget>

#include "meter/main_window.h"
#include "platform/end_signals.h"
#include "platform/instance_lock.h"
#include "platform/instances.h"
#include "platform/log.h"
#include "shell/program_end.h"

namespace {

// Says once when the first window is shown (the start-up benchmark reads it).
class FirstWindowWatch : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            qCInfo(lcUi) << "first window shown";
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Linetick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("linetick"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/linetick-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // The main window hides itself while offline; the tray icon keeps the program reachable.
    QApplication::setQuitOnLastWindowClosed(false);

    FirstWindowWatch watch;
    if (lcUi().isInfoEnabled()) app.installEventFilter(&watch);

    // Ends asked for by the desktop run the shutdown steps too; until the event loop runs,
    // an end signal waits.
    lt::EndSignals endSignals;
    lt::EndOnDesktopRequest(app, endSignals);
    // One running copy per hive holds this for the program's life.
    lt::InstanceLock instanceLock;

    lt::Instances instances;
    instances.get<Form1>();  // its load handler is the start-up
    return app.exec();
}
