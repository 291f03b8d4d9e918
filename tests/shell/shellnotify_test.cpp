// The notification-area stand-in: its answers, its handle tables, the tooltip it shows,
// and how the desktop's clicks come back as mouse messages.
#include "platform/shellnotify.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/tray_host.h"
#include "tests/support/ui_fixture.h"

namespace {

// A window that takes tray messages and remembers the x of each.
class SinkWindow : public QWidget, public lt::TrayMessageSink {
  public:
    void Form_MouseMove(int, int, float x, float) override {
        xs.push_back(x);
        if (onMessage) onMessage();
    }
    std::vector<float> xs;
    std::function<void()> onMessage;
};

NOTIFYICONDATAA Record(QWidget* window, const std::string& tip = "Tip") {
    NOTIFYICONDATAA d{};
    d.cbSize = sizeof d;
    d.hWnd = lt::WindowHandle(window);
    d.uID = 1;
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    d.uCallbackMessage = WM_MOUSEMOVE;
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/linetick-16.png"), QSize(16, 16));
    d.hIcon = lt::IconHandle(icon);
    std::memcpy(d.szTip, tip.data(), std::min(tip.size(), sizeof d.szTip));
    return d;
}

// The desktop's icon with this tip. Offscreen nothing can show it, but it is there.
QSystemTrayIcon* DesktopIcon(const QString& tip) {
    for (QSystemTrayIcon* icon : qApp->findChildren<QSystemTrayIcon*>())
        if (icon->toolTip() == tip) return icon;
    return nullptr;
}

std::vector<float> InTwips(const std::vector<int>& messages) {
    std::vector<float> xs;
    for (const int m : messages) xs.push_back(static_cast<float>(m * TwipsPerPixelX));
    return xs;
}

class ShellNotifyTest : public lt::test::UiFixture {
  protected:
    ShellNotifyTest() {
        ProcessEvents();  // icons that earlier tests took away are gone for good
        owner.seams.shellCall = [this](DWORD message, const NOTIFYICONDATAA& data) {
            recorded.push_back(message);
            lastTip = data.szTip;
        };
    }
    std::vector<DWORD> recorded;
    std::string lastTip;
};

TEST_F(ShellNotifyTest, AnswersEachOperationAsTheShellDoes) {
    SinkWindow window;
    NOTIFYICONDATAA d = Record(&window);
    struct Step {
        DWORD message;
        BOOL expected;
    };
    const Step steps[] = {
        {NIM_MODIFY, 0},                   // not there yet
        {NIM_DELETE, 0},                   // not there yet
        {NIM_ADD, 1},    {NIM_ADD, 0},     // already there
        {NIM_MODIFY, 1}, {7, 0},           // no such operation
        {NIM_DELETE, 1}, {NIM_DELETE, 0},  // gone
        {NIM_ADD, 1},                      // and can come back
    };
    for (const Step& s : steps)
        EXPECT_EQ(Shell_NotifyIconA(s.message, &d), s.expected) << s.message;
    // Every call reaches the recording shell, failed or not.
    ASSERT_EQ(recorded.size(), std::size(steps));
    EXPECT_EQ(recorded[3], NIM_ADD);
}

TEST_F(ShellNotifyTest, RefusesBadRecordsWithoutCrashing) {
    SinkWindow window;
    NOTIFYICONDATAA d = Record(&window);
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, nullptr), 0);
    d.cbSize = 504;  // a later, larger record that this shell does not know
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 0);
    d.cbSize = sizeof d;
    d.hWnd = 0;
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 0);
    d.hWnd = lt::WindowHandle(&window) + 1;  // not a handle of ours
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 0);
}

TEST_F(ShellNotifyTest, WorksWithoutATrayHost) {
    // The tests' offscreen platform has no system tray: every call still succeeds.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    SinkWindow window;
    NOTIFYICONDATAA d = Record(&window, "Linetick 3p");
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
    EXPECT_EQ(Shell_NotifyIconA(NIM_MODIFY, &d), 1);
    EXPECT_EQ(Shell_NotifyIconA(NIM_DELETE, &d), 1);
}

TEST_F(ShellNotifyTest, WindowHandlesFollowTheirWidgets) {
    auto first = std::make_unique<QWidget>();
    QWidget second;
    const DWORD h1 = lt::WindowHandle(first.get());
    const DWORD h2 = lt::WindowHandle(&second);
    EXPECT_NE(h1, 0u);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(lt::WindowHandle(first.get()), h1);
    EXPECT_EQ(lt::WindowFromHandle(h1), first.get());
    EXPECT_EQ(lt::WindowFromHandle(h2), &second);
    EXPECT_EQ(lt::WindowHandle(nullptr), 0u);
    EXPECT_EQ(lt::WindowFromHandle(0), nullptr);

    first.reset();
    EXPECT_EQ(lt::WindowFromHandle(h1), nullptr);
    // A new widget never inherits a dead one's handle, even at the same address.
    QWidget third;
    EXPECT_NE(lt::WindowHandle(&third), h1);
}

TEST_F(ShellNotifyTest, IconHandlesFollowTheirPictures) {
    QIcon icon(QStringLiteral(":/icons/linetick-32.png"));
    ASSERT_FALSE(icon.isNull());
    const DWORD h = lt::IconHandle(icon);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(lt::IconHandle(QIcon(icon)), h);  // a copy is the same picture
    EXPECT_EQ(lt::IconFromHandle(h).cacheKey(), icon.cacheKey());
    EXPECT_NE(lt::IconHandle(QIcon(QStringLiteral(":/icons/linetick-16.png"))), h);
    EXPECT_EQ(lt::IconHandle(QIcon()), 0u);
    EXPECT_TRUE(lt::IconFromHandle(0).isNull());
    // Window and icon handles are not interchangeable.
    QWidget window;
    EXPECT_TRUE(lt::IconFromHandle(lt::WindowHandle(&window)).isNull());
    EXPECT_EQ(lt::WindowFromHandle(h), nullptr);
}

TEST_F(ShellNotifyTest, ShowsTheTipUpToItsNulAndNeverAHalfCharacter) {
    struct Case {
        const char* name;
        std::string bytes;  // szTip as sent (at most 64 bytes)
        QString shown;
    };
    const std::string pound = "\xC2\xA3";
    const Case cases[] = {
        {"plain", std::string("Linetick 12p\0junk", 17), QStringLiteral("Linetick 12p")},
        {"no NUL at all: 63 bytes count", std::string(64, 'x'), QString(63, QLatin1Char('x'))},
        {"pound sign whole", "Cost " + pound, QStringLiteral("Cost \u00A3")},
        {"pound sign cut in half", std::string(62, 'y') + pound, QString(62, QLatin1Char('y'))},
        {"broken byte inside",
         "a\xFF"
         "b",
         QStringLiteral("a\uFFFDb")},
    };
    for (const Case& c : cases) {
        SinkWindow window;
        NOTIFYICONDATAA d = Record(&window, "");
        std::memcpy(d.szTip, c.bytes.data(), std::min(c.bytes.size(), sizeof d.szTip));
        ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1) << c.name;
        EXPECT_NE(DesktopIcon(c.shown), nullptr) << c.name;
    }
}

TEST_F(ShellNotifyTest, ModifyChangesOnlyWhatItsFlagsSay) {
    SinkWindow window;
    NOTIFYICONDATAA d = Record(&window, "before");
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
    std::strcpy(d.szTip, "after");
    d.uFlags = NIF_ICON;  // the tip is not part of this change
    ASSERT_EQ(Shell_NotifyIconA(NIM_MODIFY, &d), 1);
    EXPECT_NE(DesktopIcon(QStringLiteral("before")), nullptr);
    d.uFlags = NIF_TIP;
    ASSERT_EQ(Shell_NotifyIconA(NIM_MODIFY, &d), 1);
    EXPECT_EQ(DesktopIcon(QStringLiteral("before")), nullptr);
    EXPECT_NE(DesktopIcon(QStringLiteral("after")), nullptr);
}

TEST_F(ShellNotifyTest, AWindowThatIsGoneLosesItsIcon) {
    auto window = std::make_unique<SinkWindow>();
    NOTIFYICONDATAA d = Record(window.get(), "short-lived");
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
    window.reset();
    ProcessEvents();
    EXPECT_EQ(Shell_NotifyIconA(NIM_MODIFY, &d), 0);
    EXPECT_EQ(DesktopIcon(QStringLiteral("short-lived")), nullptr);
}

// Each desktop activation and the mouse messages it stands for.
struct Activation {
    QSystemTrayIcon::ActivationReason reason;
    lt::TrayHost host;
    std::vector<int> messages;
};

class ActivationMapping : public testing::TestWithParam<Activation> {};

TEST_P(ActivationMapping, GivesTheMessagesOfTheOriginalShell) {
    EXPECT_EQ(lt::TrayMessages(GetParam().reason, GetParam().host), GetParam().messages);
}

using lt::TrayHost;
using R = QSystemTrayIcon;

std::string ActivationName(const testing::TestParamInfo<Activation>& info) {
    static const char* const reasons[] = {"Unknown", "Context", "DoubleClick", "Trigger",
                                          "MiddleClick"};
    return std::string(info.param.host == TrayHost::XEmbed ? "XEmbed" : "StatusNotifier") +
           reasons[info.param.reason];
}
INSTANTIATE_TEST_SUITE_P(
    BothHosts, ActivationMapping,
    testing::Values(
        // An X system tray reports single and double clicks apart.
        Activation{R::Trigger, TrayHost::XEmbed, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        Activation{R::DoubleClick, TrayHost::XEmbed, {WM_LBUTTONDBLCLK}},
        Activation{R::Context, TrayHost::XEmbed, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        Activation{R::MiddleClick, TrayHost::XEmbed, {}},
        Activation{R::Unknown, TrayHost::XEmbed, {}},
        // A StatusNotifierItem host only ever says "activate": that must bring the window back.
        Activation{
            R::Trigger, TrayHost::StatusNotifier, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}},
        Activation{R::DoubleClick, TrayHost::StatusNotifier, {WM_LBUTTONDBLCLK}},
        Activation{R::Context, TrayHost::StatusNotifier, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        Activation{R::MiddleClick, TrayHost::StatusNotifier, {}}),
    ActivationName);

TEST_F(ShellNotifyTest, DeliversMessagesAsMouseMovesInTwips) {
    SinkWindow window;
    NOTIFYICONDATAA d = Record(&window);
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
    const std::vector<int> messages{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
    lt::SendTrayMessages(d.hWnd, d.uID, messages);
    EXPECT_EQ(window.xs, InTwips(messages));
}

TEST_F(ShellNotifyTest, TheDesktopsClicksReachTheWindow) {
    SinkWindow window;
    NOTIFYICONDATAA d = Record(&window, "clickable");
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
    QSystemTrayIcon* icon = DesktopIcon(QStringLiteral("clickable"));
    ASSERT_NE(icon, nullptr);
    // These two mean the same on either kind of host.
    emit icon->activated(QSystemTrayIcon::Context);
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(window.xs, InTwips({WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONDBLCLK}));
}

// A tray window that also offers a menu on its icon.
class MenuWindow : public SinkWindow, public lt::TrayMenuSource {
  public:
    QMenu* TrayMenu() override { return &menu; }
    QMenu menu;
};

TEST_F(ShellNotifyTest, TheDesktopsIconCarriesTheWindowsMenuAndStillReportsClicks) {
    SinkWindow plain;
    NOTIFYICONDATAA p = Record(&plain, "no menu");
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &p), 1);
    MenuWindow window;
    NOTIFYICONDATAA d = Record(&window, "with menu");
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);

    ASSERT_NE(DesktopIcon(QStringLiteral("no menu")), nullptr);
    EXPECT_EQ(DesktopIcon(QStringLiteral("no menu"))->contextMenu(), nullptr);
    QSystemTrayIcon* icon = DesktopIcon(QStringLiteral("with menu"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->contextMenu(), &window.menu);
    emit icon->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(window.xs, InTwips({WM_RBUTTONDOWN, WM_RBUTTONUP}));

    // Added again after a delete, the icon has the menu again.
    ASSERT_EQ(Shell_NotifyIconA(NIM_DELETE, &d), 1);
    ProcessEvents();
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
    ASSERT_NE(DesktopIcon(QStringLiteral("with menu")), nullptr);
    EXPECT_EQ(DesktopIcon(QStringLiteral("with menu"))->contextMenu(), &window.menu);
}

TEST_F(ShellNotifyTest, DeliversNothingToAnIconWithoutAMouseMoveCallback) {
    struct Case {
        const char* name;
        DWORD flags;
        DWORD callback;
    };
    const Case cases[] = {
        {"no callback given", NIF_ICON | NIF_TIP, WM_MOUSEMOVE},
        {"another message", NIF_MESSAGE | NIF_ICON | NIF_TIP, 0x400},
    };
    for (const Case& c : cases) {
        SinkWindow window;
        NOTIFYICONDATAA d = Record(&window);
        d.uFlags = c.flags;
        d.uCallbackMessage = c.callback;
        ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
        lt::SendTrayMessages(d.hWnd, d.uID, {WM_LBUTTONDBLCLK});
        EXPECT_TRUE(window.xs.empty()) << c.name;
    }
    // Nor to an icon that is not there.
    SinkWindow window;
    NOTIFYICONDATAA d = Record(&window);
    lt::SendTrayMessages(d.hWnd, d.uID, {WM_LBUTTONDBLCLK});
    EXPECT_TRUE(window.xs.empty());
}

TEST_F(ShellNotifyTest, StopsDeliveringOnceTheIconIsDeleted) {
    SinkWindow window;
    NOTIFYICONDATAA d = Record(&window);
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
    window.onMessage = [&d] { Shell_NotifyIconA(NIM_DELETE, &d); };
    lt::SendTrayMessages(d.hWnd, d.uID, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK});
    EXPECT_EQ(window.xs, InTwips({WM_LBUTTONDOWN}));
}

TEST_F(ShellNotifyTest, IgnoresAWindowThatTakesNoTrayMessages) {
    QWidget plain;
    NOTIFYICONDATAA d = Record(&plain);
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
    lt::SendTrayMessages(d.hWnd, d.uID, {WM_LBUTTONDBLCLK});  // nothing to see; must not crash
    EXPECT_EQ(Shell_NotifyIconA(NIM_DELETE, &d), 1);
}

}  // namespace
