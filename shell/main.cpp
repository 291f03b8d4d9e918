// Linetick: a dial-up call-cost meter that lives in the notification area.
#include <QApplication>
#include <QIcon>

#include "meter/main_window.h"
#include "platform/instances.h"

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

    lt::Instances instances;
    instances.get<Form1>();  // its load handler is the start-up
    return app.exec();
}
