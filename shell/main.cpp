// Linetick: a dial-up call-cost meter that lives in the notification area.
#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "meter/main_window.h"
#include "platform/end_signals.h"
#include "platform/history_request.h"
#include "platform/instance_lock.h"
#include "platform/instances.h"
#include "platform/log.h"
#include "platform/xdg_paths.h"
#include "resources/picture.h"
#include "shell/program_end.h"
#include "shell/show_call_history.h"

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

// Qt's own options, which QApplication takes out of the command line itself: accepted
// here so that they keep working, and left in place for it. (From "display" on, and the
// grabs, they are X11's.)
constexpr const char* kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "title",         "icon",   "name",
    "visual"};
constexpr const char* kQtSwitches[] = {"reverse", "widgetcount", "nograb", "dograb"};

void Print(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
}

// What the command line asks for.
struct Asked {
    std::optional<int> exitStatus;  // the program ends here, with this status
    bool history = false;           // the Call History window
};

// Reads the command line before any window exists, so that --help, --version and a
// mistake need no display and leave the hive and the autostart entry alone.
Asked ReadCommandLine(int argc, char** argv) {
    if (argc < 2) return {};
    QCommandLineParser parser;
    // -platform and the rest are single words after one dash, as Qt reads them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Meters the cost of dial-up calls from the notification area."));
    // The program's own options, all of them.
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({"v", "version"},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption history(
        "history",
        QStringLiteral("Open the Call History window, in the copy already running if one is."));
    parser.addOptions({help, version, history});
    auto addQtOption = [&](const char* name, const QString& valueName) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), valueName);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    };
    for (const char* name : kQtOptionsWithValue) addQtOption(name, QStringLiteral("value"));
    for (const char* name : kQtSwitches) addQtOption(name, QString());

    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const bool understood = parser.parse(args);
    const QString usage =
        parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("linetick")) +
        QStringLiteral(
            "\nQt's own options, such as -platform NAME or -style NAME, are passed on "
            "to Qt.\n");
    QString mistake = parser.errorText();
    if (understood && !parser.positionalArguments().isEmpty())
        mistake = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]);
    if (!mistake.isEmpty()) {
        Print(stderr, QStringLiteral("linetick: %1\n").arg(mistake.simplified()) + usage);
        return {.exitStatus = 2};
    }
    if (parser.isSet(help)) {
        Print(stdout, usage);
        return {.exitStatus = 0};
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("linetick " LINETICK_VERSION "\n"));
        return {.exitStatus = 0};
    }
    return {.exitStatus = std::nullopt, .history = parser.isSet(history)};
}

// How long a running copy may take to answer: it answers from its event loop.
constexpr int kAnswerWaitMs = 5000;

// Asks the copy running on this hive to show the call history, for up to retryFor while
// none listens yet. The exit status when a copy took the request or would not answer;
// nothing when none listens.
std::optional<int> AskRunningCopy(
    const QString& path, std::chrono::milliseconds retryFor = std::chrono::milliseconds(0)) {
    const auto until = std::chrono::steady_clock::now() + retryFor;
    for (;;) {
        switch (lt::AskToShowHistory(path, kAnswerWaitMs)) {
            case lt::HistoryAnswer::Shown:
                return 0;
            case lt::HistoryAnswer::NoAnswer:
                Print(stderr, QStringLiteral("linetick: the running copy did not answer.\n"));
                return 1;
            case lt::HistoryAnswer::NoCopy:
                break;
        }
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void ShowHistory() {
    qCInfo(lcUi) << "asked to show the call history";
    lt::ShowCallHistory();
}

}  // namespace

int main(int argc, char** argv) {
    const Asked asked = ReadCommandLine(argc, argv);
    if (asked.exitStatus) return *asked.exitStatus;
    // A copy already running shows the window; this one then ends before it has touched
    // anything.
    const QString historyRequests = lt::HistoryRequestPath(lt::HivePath());
    if (asked.history) {
        if (const std::optional<int> status = AskRunningCopy(historyRequests)) return *status;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Linetick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("linetick"));
    // The icon of the windows that name none of their own, set once the event loop runs: the
    // main window and the tray's carry their own, and its five pictures would otherwise be
    // made before the main window can show.
    QTimer::singleShot(0, &app, [] {
        QIcon icon;
        for (const char* file :
             {":/icons/linetick-16.png", ":/icons/linetick-32.png", ":/icons/linetick-48.png",
              ":/icons/linetick-64.png", ":/icons/linetick-128.png"})
            icon.addPixmap(lt::Picture(file));
        QApplication::setWindowIcon(icon);
    });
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
    // A copy that took the lock since it was asked listens a moment after taking it.
    if (asked.history && instanceLock.WhoHolds() == lt::InstanceLock::Holder::AnotherCopy) {
        if (const std::optional<int> status =
                AskRunningCopy(historyRequests, std::chrono::milliseconds(3000)))
            return *status;
    }
    // Later starts on this hive asking for the call history, while this copy holds the lock.
    // It listens from the first event loop on, which is the main window's shown already or a
    // message box of the start-up; a request heard in such a box is answered once start-up
    // is done. A later start that finds nobody listening yet asks again for a moment.
    bool started = false;
    bool showWhenStarted = asked.history;
    std::optional<lt::HistoryRequests> requests;
    QTimer::singleShot(0, &app, [&] {
        requests.emplace(instanceLock, historyRequests, [&] {
            if (started)
                ShowHistory();
            else
                showWhenStarted = true;
        });
    });

    lt::Instances instances;
    instances.Get<Form1>();  // its load handler is the start-up
    started = true;
    if (showWhenStarted) QMetaObject::invokeMethod(&app, ShowHistory, Qt::QueuedConnection);
    return app.exec();
}
