// The anchor: a minimal Qt tray program, one tray icon and one label set from a 1 s timer.
// The benchmarks run it beside Linetick, in the same X server and window manager, so that
// each figure has a yardstick measured on the same machine at the same time.
//
//   bench_anchor [shown]    the label's window shown, else hidden
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

// Says once when the first window is shown, as Linetick does for the start-up figure.
class FirstWindowWatch : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            std::fprintf(stderr, "first window shown\n");
            std::fflush(stderr);
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    FirstWindowWatch watch;
    app.installEventFilter(&watch);

    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.setToolTip(QStringLiteral("anchor"));
    tray.show();

    QLabel label(QStringLiteral("0"));
    label.resize(120, 40);
    int seconds = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &label,
                     [&] { label.setText(QString::number(++seconds)); });
    timer.start(1000);
    if (argc > 1 && std::strcmp(argv[1], "shown") == 0) label.show();
    return app.exec();
}
