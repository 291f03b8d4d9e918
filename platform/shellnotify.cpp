#include "platform/shellnotify.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>
#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/seams.h"
#include "platform/tray_host.h"

namespace {

constexpr BOOL kFalse = 0;
constexpr BOOL kTrue = 1;

// Window and icon handles live in separate ranges, so one passed for the other finds nothing.
constexpr DWORD kFirstWindowHandle = 0x00010010;
constexpr DWORD kFirstIconHandle = 0x00020010;
constexpr DWORD kHandleStep = 4;

struct NotifyIcon {
    DWORD flags = 0;  // which of NIF_MESSAGE, NIF_ICON, NIF_TIP have been given
    DWORD callbackMessage = 0;
    DWORD hIcon = 0;
    QString tip;
    QPointer<QSystemTrayIcon> tray;  // owned by the application object; null without one
};

using IconKey = std::pair<DWORD, DWORD>;  // (hWnd, uID)

// The notification area's own state, kept for the whole process as the system shell keeps
// it for every program: the handle tables and the icons on show. This is the shell's
// state, not the program's, hence module state here. GUI thread only.
struct ShellState {
    std::vector<QPointer<QWidget>> windows;  // a destroyed window's handle finds nullptr
    std::vector<QIcon> icons;
    std::map<qint64, DWORD> iconByKey;  // QIcon::cacheKey() -> handle
    std::map<IconKey, NotifyIcon> shown;
    std::optional<lt::TrayHost> host;  // decided when the first icon is added
    bool showable = false;             // something on this desktop can show an icon
    bool cleanupRegistered = false;
};

ShellState& State() {
    static ShellState state;
    return state;
}

// Pictures must not outlive the application object.
void ForgetPictures() {
    ShellState& s = State();
    s.icons.clear();
    s.iconByKey.clear();
    s.shown.clear();
    s.cleanupRegistered = false;
}

void RegisterCleanup() {
    ShellState& s = State();
    if (s.cleanupRegistered || !QCoreApplication::instance()) return;
    qAddPostRoutine(ForgetPictures);
    s.cleanupRegistered = true;
}

DWORD HandleAt(DWORD first, std::size_t index) {
    return first + static_cast<DWORD>(index) * kHandleStep;
}

std::optional<std::size_t> IndexOf(DWORD handle, DWORD first, std::size_t count) {
    if (handle < first || (handle - first) % kHandleStep != 0) return std::nullopt;
    const std::size_t index = (handle - first) / kHandleStep;
    if (index >= count) return std::nullopt;
    return index;
}

// The tip as text: up to the NUL, at most 63 bytes of UTF-8. A character cut off at the
// end is dropped; other broken bytes read as replacement characters.
QString TipText(const char (&szTip)[64]) {
    std::size_t end = 0;
    while (end < sizeof szTip - 1 && szTip[end] != '\0') ++end;
    std::size_t lead = end;
    while (lead > 0 && end - lead < 3 &&
           (static_cast<unsigned char>(szTip[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const auto c = static_cast<unsigned char>(szTip[lead - 1]);
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (end - (lead - 1) < length) end = lead - 1;
    }
    return QString::fromUtf8(szTip, static_cast<qsizetype>(end));
}

// Qt shows tray icons as StatusNotifierItems over D-Bus when a StatusNotifierWatcher is
// registered on the session bus and says a host has registered with it (KDE Plasma,
// GNOME with the AppIndicator extension, most panels today), and as XEmbed windows in
// the X server's system tray otherwise. We ask the same two questions, once, as Qt does.
lt::TrayHost DetectHost() {
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface* iface = bus.isConnected() ? bus.interface() : nullptr;
    if (!iface || !iface->isServiceRegistered(watcher).value()) return lt::TrayHost::XEmbed;
    const QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    if (host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool())
        return lt::TrayHost::StatusNotifier;
    return lt::TrayHost::XEmbed;
}

void Apply(const NOTIFYICONDATAA& data, NotifyIcon& icon) {
    icon.flags |= data.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
    if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) icon.hIcon = data.hIcon;
    if (data.uFlags & NIF_TIP) icon.tip = TipText(data.szTip);
}

// Brings the desktop's icon in line with the record; changes nothing that is already so.
void Refresh(const NotifyIcon& icon) {
    QSystemTrayIcon* tray = icon.tray;
    if (!tray) return;
    if (tray->toolTip() != icon.tip) tray->setToolTip(icon.tip);
    const QIcon picture = lt::IconFromHandle(icon.hIcon);
    if (tray->icon().cacheKey() != picture.cacheKey()) tray->setIcon(picture);
    // Qt will not show an icon without a picture.
    const bool visible = State().showable && !picture.isNull();
    if (tray->isVisible() != visible) tray->setVisible(visible);
}

void Remove(const IconKey& key) {
    ShellState& s = State();
    const auto it = s.shown.find(key);
    if (it == s.shown.end()) return;
    if (QSystemTrayIcon* tray = it->second.tray) {
        tray->hide();
        // It may be the icon whose click is being handled.
        tray->deleteLater();
    }
    s.shown.erase(it);
}

void CreateTray(const IconKey& key, NotifyIcon& icon, QWidget* window) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return;
    ShellState& s = State();
    if (!s.host) {
        s.host = DetectHost();
        // Without a StatusNotifierItem host only an X server's system tray can show an
        // icon; Qt watches for one that starts later. Elsewhere (Wayland without such a
        // host, offscreen) the icons are kept but never shown.
        s.showable = *s.host == lt::TrayHost::StatusNotifier ||
                     QGuiApplication::platformName() == QLatin1String("xcb");
        qCDebug(lcShell) << "tray host:"
                         << (*s.host == lt::TrayHost::StatusNotifier ? "StatusNotifierItem"
                                                                     : "XEmbed")
                         << "on" << QGuiApplication::platformName();
    }
    if (!s.showable || !QSystemTrayIcon::isSystemTrayAvailable())
        qCDebug(lcShell) << "no system tray now; the icon is kept";
    auto* tray = new QSystemTrayIcon(app);
    icon.tray = tray;
    QObject::connect(
        tray, &QSystemTrayIcon::activated, tray, [key](QSystemTrayIcon::ActivationReason reason) {
            const lt::TrayHost host = State().host.value_or(lt::TrayHost::XEmbed);
            lt::SendTrayMessages(key.first, key.second, lt::TrayMessages(reason, host));
        });
    if (auto* source = dynamic_cast<lt::TrayMenuSource*>(window))
        tray->setContextMenu(source->TrayMenu());
    // The shell drops the icons of a window that is gone.
    QObject::connect(window, &QObject::destroyed, tray, [key] { Remove(key); });
}

BOOL Handle(DWORD message, const NOTIFYICONDATAA& data) {
    if (data.cbSize != sizeof(NOTIFYICONDATAA)) {
        qCWarning(lcShell) << "Shell_NotifyIconA: record size" << data.cbSize;
        return kFalse;
    }
    ShellState& s = State();
    const IconKey key{data.hWnd, data.uID};
    const auto it = s.shown.find(key);
    switch (message) {
        case NIM_ADD: {
            if (it != s.shown.end()) {
                qCWarning(lcShell) << "Shell_NotifyIconA: icon" << data.uID << "of window"
                                   << Qt::hex << data.hWnd << "is already there";
                return kFalse;
            }
            QWidget* window = lt::WindowFromHandle(data.hWnd);
            if (!window) {
                qCWarning(lcShell) << "Shell_NotifyIconA: no window" << Qt::hex << data.hWnd;
                return kFalse;
            }
            NotifyIcon& icon = s.shown[key];
            Apply(data, icon);
            CreateTray(key, icon, window);
            Refresh(icon);
            return kTrue;
        }
        case NIM_MODIFY:
            if (it == s.shown.end()) {
                qCWarning(lcShell) << "Shell_NotifyIconA: no icon" << data.uID << "of window"
                                   << Qt::hex << data.hWnd << "to modify";
                return kFalse;
            }
            Apply(data, it->second);
            Refresh(it->second);
            return kTrue;
        case NIM_DELETE:
            if (it == s.shown.end()) {
                qCWarning(lcShell) << "Shell_NotifyIconA: no icon" << data.uID << "of window"
                                   << Qt::hex << data.hWnd << "to delete";
                return kFalse;
            }
            Remove(key);
            return kTrue;
        default:
            qCWarning(lcShell) << "Shell_NotifyIconA: unknown operation" << message;
            return kFalse;
    }
}

}  // namespace

BOOL Shell_NotifyIconA(DWORD dwMessage, NOTIFYICONDATAA* lpData) {
    if (!lpData) {
        qCWarning(lcShell) << "Shell_NotifyIconA: no record";
        return kFalse;
    }
    const BOOL result = Handle(dwMessage, *lpData);
    qCDebug(lcShell) << "Shell_NotifyIconA" << dwMessage << "->" << result;
    if (const lt::Seams* seams = lt::CurrentSeams(); seams && seams->shellCall)
        seams->shellCall(dwMessage, *lpData);
    return result;
}

namespace lt {

DWORD WindowHandle(QWidget* w) {
    if (!w) return 0;
    auto& windows = State().windows;
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (windows[i] == w) return HandleAt(kFirstWindowHandle, i);
    windows.emplace_back(w);
    return HandleAt(kFirstWindowHandle, windows.size() - 1);
}

QWidget* WindowFromHandle(DWORD hWnd) {
    const auto& windows = State().windows;
    const auto index = IndexOf(hWnd, kFirstWindowHandle, windows.size());
    return index ? windows[*index].data() : nullptr;
}

DWORD IconHandle(const QIcon& icon) {
    if (icon.isNull()) return 0;
    ShellState& s = State();
    const auto found = s.iconByKey.find(icon.cacheKey());
    if (found != s.iconByKey.end()) return found->second;
    RegisterCleanup();
    s.icons.push_back(icon);
    const DWORD handle = HandleAt(kFirstIconHandle, s.icons.size() - 1);
    s.iconByKey.emplace(icon.cacheKey(), handle);
    return handle;
}

QIcon IconFromHandle(DWORD hIcon) {
    const auto& icons = State().icons;
    const auto index = IndexOf(hIcon, kFirstIconHandle, icons.size());
    return index ? icons[*index] : QIcon();
}

bool ShowTrayBalloon(const QString& title, const QString& text) {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return false;
    for (const auto& shown : State().shown) {
        QSystemTrayIcon* tray = shown.second.tray;
        if (!tray || !tray->isVisible()) continue;
        tray->showMessage(title, text, tray->icon());
        return true;
    }
    return false;
}

std::vector<int> TrayMessages(QSystemTrayIcon::ActivationReason reason, TrayHost host) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            // A StatusNotifierItem host sends one "activate" and never a double click, so
            // an activation there must still do what the double click does.
            if (host == TrayHost::StatusNotifier)
                return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
            return {WM_LBUTTONDOWN, WM_LBUTTONUP};
        case QSystemTrayIcon::DoubleClick:
            return {WM_LBUTTONDBLCLK};
        case QSystemTrayIcon::Context:
            return {WM_RBUTTONDOWN, WM_RBUTTONUP};
        case QSystemTrayIcon::MiddleClick:
        case QSystemTrayIcon::Unknown:
            break;
    }
    return {};
}

void SendTrayMessages(DWORD hWnd, DWORD uID, const std::vector<int>& messages) {
    for (const int message : messages) {
        // Each message is looked up afresh: the one before may have removed the icon or
        // closed its window.
        const auto it = State().shown.find({hWnd, uID});
        if (it == State().shown.end()) return;
        const NotifyIcon& icon = it->second;
        if (!(icon.flags & NIF_MESSAGE) || icon.callbackMessage != WM_MOUSEMOVE) {
            qCDebug(lcShell) << "icon" << uID << "takes no mouse-move callback; dropped" << message;
            return;
        }
        auto* sink = dynamic_cast<TrayMessageSink*>(WindowFromHandle(hWnd));
        if (!sink) {
            qCWarning(lcShell) << "window" << Qt::hex << hWnd << "takes no tray messages";
            return;
        }
        qCDebug(lcShell) << "tray message" << message << "to window" << Qt::hex << hWnd;
        sink->Form_MouseMove(0, 0, static_cast<float>(message * TwipsPerPixelX), 0);
    }
}

}  // namespace lt
