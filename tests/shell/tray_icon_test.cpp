// The tray window: what it hands the shell, and how the icon's mouse messages reach
// the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "meter/main_window.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "platform/shellnotify.h"
#include "platform/tray_host.h"
#include "settings/settings_store.h"
#include "shell/frm_tray_icon.h"
#include "tests/support/ui_fixture.h"

namespace {

using lt::SettingsStore;

// Follows the tray icon in both directions: the records that frmTrayIcon sends to the shell when
// updated or unloaded, and the mouse messages that come back encoded as an x position. The
// fixture's shell seam keeps each outgoing call in order, so tests compare whole sequences as well
// as single records. Incoming messages are first tested with a recording subclass in place of the
// owner, then with the real main window, where a double click must restore it. The main window has
// to be created after the seams and settings are in place, since its start-up already adds the
// icon.
struct ShellCall {
    DWORD message;
    NOTIFYICONDATAA data;
};

class TrayTest : public lt::test::UiFixture {
  protected:
    TrayTest() {
        ProcessEvents();  // icons that earlier tests took away are gone for good
        // Installed in the constructor so that it is in place before a test creates a window. Each
        // record is stored by value, so later changes to the sender's record leave earlier entries
        // as they were sent.
        owner.seams.shellCall = [this](DWORD message, const NOTIFYICONDATAA& data) {
            calls.push_back({message, data});
        };
    }

    std::vector<DWORD> Messages() const {
        std::vector<DWORD> m;
        for (const ShellCall& c : calls) m.push_back(c.message);
        return m;
    }

    std::vector<ShellCall> calls;
};

// x as the shell sends it for a mouse message.
float X(int message) {
    return static_cast<float>(message * TwipsPerPixelX);
}

TEST_F(TrayTest, AddsOnceThenModifiesAndDeletesOnlyWhatIsThere) {
    struct Case {
        const char* name;
        std::vector<bool> updates;
        std::vector<DWORD> shell;
        bool added;
    };
    const Case cases[] = {
        {"two updates on", {true, true}, {NIM_ADD, NIM_MODIFY}, true},
        {"off before any add", {false}, {}, false},
        {"off twice", {true, false, false}, {NIM_ADD, NIM_DELETE}, false},
        {"back on after off", {true, false, true}, {NIM_ADD, NIM_DELETE, NIM_ADD}, true},
    };
    for (const Case& c : cases) {
        // Unloading comes before clearing because a row that ends with the icon present makes the
        // unload send NIM_DELETE, which would otherwise head the next row's list. Get then builds
        // a new window with IconAdded false.
        owner.Unload<frmTrayIcon>();
        calls.clear();
        frmTrayIcon& tray = owner.Get<frmTrayIcon>();
        EXPECT_FALSE(tray.IconAdded) << c.name;
        for (const bool on : c.updates) tray.Update(on);
        EXPECT_EQ(Messages(), c.shell) << c.name;
        EXPECT_EQ(tray.IconAdded, c.added) << c.name;
    }
}

TEST_F(TrayTest, HandsTheShellItsHandleIconAndCaption) {
    frmTrayIcon& tray = owner.Get<frmTrayIcon>();
    tray.Update(true);
    ASSERT_EQ(calls.size(), 1u);
    const NOTIFYICONDATAA& d = calls[0].data;
    // Six four-byte fields and the 64-byte tip make 24 + 64 = 88.
    EXPECT_EQ(d.cbSize, 88u);
    EXPECT_EQ(lt::WindowFromHandle(d.hWnd), &tray);
    EXPECT_EQ(d.uID, 1u);
    // NIF_MESSAGE (1), NIF_ICON (2) and NIF_TIP (4) together.
    EXPECT_EQ(d.uFlags, 7u);
    // WM_MOUSEMOVE. Messages are delivered only to icons registered with this callback.
    EXPECT_EQ(d.uCallbackMessage, 0x200u);
    const QIcon icon = lt::IconFromHandle(d.hIcon);
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    const std::string design = "Linetick 1.0";
    EXPECT_EQ(std::string(d.szTip), design);
    // The string comparison stops at the first NUL, so the rest of the buffer is checked byte by
    // byte for leftovers.
    for (std::size_t i = design.size(); i < sizeof d.szTip; ++i) EXPECT_EQ(d.szTip[i], '\0') << i;
}

TEST_F(TrayTest, DeleteKeepsTheRestOfTheRecord) {
    frmTrayIcon& tray = owner.Get<frmTrayIcon>();
    lt::SetCaption(&tray, QStringLiteral("Linetick 7p"));
    tray.Update(true);
    tray.Update(false);
    ASSERT_EQ(Messages(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE}));
    const NOTIFYICONDATAA& added = calls[0].data;
    const NOTIFYICONDATAA& deleted = calls[1].data;
    EXPECT_EQ(deleted.cbSize, 88u);
    EXPECT_EQ(deleted.hWnd, added.hWnd);
    EXPECT_EQ(deleted.uID, 1u);
    // The record has no padding between its fields, so comparing raw bytes compares the fields
    // alone. The tip set before the add must still be there in the delete.
    EXPECT_EQ(std::memcmp(&deleted, &added, sizeof added), 0);
}

TEST_F(TrayTest, CutsALongCaptionTo63BytesOfTip) {
    struct Case {
        const char* name;
        QString caption;
        std::string tip;
    };
    const std::string sixtyThree(63, 'a');
    const QString pounds = QString(30, QChar(0x00A3));  // two bytes each
    const Case cases[] = {
        {"just fits", QString::fromStdString(sixtyThree), sixtyThree},
        {"one too many", QString::fromStdString(sixtyThree + "b"), sixtyThree},
        {"far too long", QString::fromStdString(sixtyThree + "bcdefghij"), sixtyThree},
        // 8 + 60 bytes: the 63rd byte would split a pound sign, so that sign goes.
        {"no half characters", QStringLiteral("Linetick") + pounds,
         "Linetick" + QString(27, QChar(0x00A3)).toStdString()},
    };
    for (const Case& c : cases) {
        // The rows share one window, so the first sends an add and the later ones a modify.
        // Clearing here keeps calls[0] the record of the current row.
        calls.clear();
        frmTrayIcon& tray = owner.Get<frmTrayIcon>();
        lt::SetCaption(&tray, c.caption);
        tray.Update(true);
        ASSERT_EQ(calls.size(), 1u) << c.name;
        const NOTIFYICONDATAA& d = calls[0].data;
        // The last of the 64 bytes must stay NUL, leaving 63 for text. In the pound sign row,
        // "Linetick" takes 8 and leaves 55; 27 signs fill 54 of those, so the tip ends at 62
        // bytes.
        EXPECT_EQ(d.szTip[63], '\0') << c.name;
        EXPECT_EQ(std::string(d.szTip), c.tip) << c.name;
    }
}

// A tray window whose owner records what reaches it.
class RecordingTray : public frmTrayIcon {
  public:
    std::vector<int> forwarded;
    std::function<void()> during;  // runs inside the owner's callback

  protected:
    // Replaces the real forwarding, so no callback has to be set. The message is recorded before
    // the hook runs, which keeps it in the list even when the hook throws.
    void ForwardToOwner(int& message) override {
        forwarded.push_back(message);
        if (during) during();
    }
};

TEST_F(TrayTest, ForwardsTheMouseMessagesOnly) {
    struct Case {
        float x;
        std::vector<int> forwarded;
    };
    // The rows mark both ends of the forwarded range, WM_LBUTTONDOWN (0x201) to WM_RBUTTONDBLCLK
    // (0x206). Rounding decides the offsets: 7 twips above 0x203 is still 0x203, 8 above becomes
    // 0x204, and 8 below 0x201 becomes 0x200, a plain move that is not forwarded.
    const Case cases[] = {
        {X(WM_MOUSEMOVE), {}},  // the pointer passing over the icon
        {X(WM_LBUTTONDOWN), {WM_LBUTTONDOWN}},
        {X(WM_LBUTTONDBLCLK), {WM_LBUTTONDBLCLK}},
        {X(WM_RBUTTONDBLCLK), {WM_RBUTTONDBLCLK}},
        {X(WM_RBUTTONDBLCLK + 1), {}},
        {X(WM_LBUTTONDBLCLK) + 7, {WM_LBUTTONDBLCLK}},  // rounds to the nearest pixel
        {X(WM_LBUTTONDBLCLK) + 8, {WM_RBUTTONDOWN}},
        {X(WM_LBUTTONDOWN) - 8, {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        RecordingTray tray;
        tray.Form_MouseMove(0, 0, c.x, 0);
        EXPECT_EQ(tray.forwarded, c.forwarded) << c.x;
    }
}

TEST_F(TrayTest, DropsAMessageThatArrivesWhileTheOwnerIsBusy) {
    RecordingTray tray;
    // The owner's callback opens a message box; a click on the icon comes in meanwhile.
    tray.during = [] { lt::MsgBox(QStringLiteral("busy")); };
    // Only the first box sends the nested click. Should the guard ever let it through, the second
    // box sends nothing, so the test fails instead of recursing.
    onMessage = [&](const QString&) {
        if (messages.size() == 1) tray.Form_MouseMove(0, 0, X(WM_LBUTTONDBLCLK), 0);
    };
    tray.Form_MouseMove(0, 0, X(WM_RBUTTONUP), 0);
    EXPECT_EQ(tray.forwarded, (std::vector<int>{WM_RBUTTONUP}));
    ASSERT_EQ(messages.size(), 1);

    // The guard is down again afterwards.
    tray.during = nullptr;
    tray.Form_MouseMove(0, 0, X(WM_LBUTTONDBLCLK), 0);
    EXPECT_EQ(tray.forwarded, (std::vector<int>{WM_RBUTTONUP, WM_LBUTTONDBLCLK}));
}

TEST_F(TrayTest, AFailingOwnerDoesNotJamTheIcon) {
    RecordingTray tray;
    tray.during = [] { throw std::runtime_error("owner failed"); };
    // The exception must stop inside Form_MouseMove, and the busy guard must be released on that
    // path too. Otherwise the WM_LBUTTONUP below would be dropped like a nested message.
    EXPECT_NO_THROW(tray.Form_MouseMove(0, 0, X(WM_LBUTTONDOWN), 0));
    tray.during = nullptr;
    tray.Form_MouseMove(0, 0, X(WM_LBUTTONUP), 0);
    EXPECT_EQ(tray.forwarded, (std::vector<int>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(TrayTest, UnloadTakesTheIconAway) {
    frmTrayIcon& tray = owner.Get<frmTrayIcon>();
    tray.Update(true);
    owner.Unload<frmTrayIcon>();
    EXPECT_EQ(Messages(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE}));
    EXPECT_EQ(owner.Find<frmTrayIcon>(), nullptr);  // never cancelled
}

// With the main window running, started as on any run after the first.
class TrayWithMainWindow : public TrayTest {
  protected:
    void SetUp() override {
        // A desktop with a tray: the watcher hides a minimised window while offline.
        owner.seams.trayAvailable = [] { return true; };
        SettingsStore::Save(QStringLiteral("Options"), QStringLiteral("First"),
                            QStringLiteral("1"));
        SettingsStore::Save(QStringLiteral("Options"), QStringLiteral("amion"),
                            QStringLiteral("0"));
        // The seam and both settings come first because creating the main window runs its
        // start-up, which also creates the tray window.
        main = &owner.Get<Form1>();
        // Reads the member at each call, so a test changes the line state just by setting online.
        main->connectionCheck = [this] { return online; };
        // Find rather than Get, which would create a missing tray window and hide a start-up that
        // failed to do so.
        tray = owner.Find<frmTrayIcon>();
        ASSERT_NE(tray, nullptr);
        // Only the message boxes are cleared. The recorded shell calls stay, since the start-up
        // test reads the first of them.
        messages.clear();
    }

    // Hidden and minimised, as the watcher leaves it while offline.
    void HideMinimised() {
        lt::SetWindowState(main, 1);
        main->hide();
        ASSERT_TRUE(main->isHidden());
    }

    void Send(int message) { tray->Form_MouseMove(0, 0, X(message), 0); }

    Form1* main = nullptr;
    frmTrayIcon* tray = nullptr;
    bool online = false;
};

TEST_F(TrayWithMainWindow, StartUpAddsTheIconWithTheDesignCaption) {
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().message, NIM_ADD);
    EXPECT_EQ(std::string(calls.front().data.szTip), "Linetick 1.0");
    EXPECT_TRUE(tray->IconAdded);
}

TEST_F(TrayWithMainWindow, OnlyADoubleClickBringsTheWindowBack) {
    const int others[] = {WM_MOUSEMOVE,   WM_LBUTTONDOWN, WM_LBUTTONUP,
                          WM_RBUTTONDOWN, WM_RBUTTONUP,   WM_RBUTTONDBLCLK};
    // Done once for the whole loop: none of these messages may restore the window, so it must
    // still be hidden when the double click arrives.
    HideMinimised();
    for (const int m : others) {
        Send(m);
        EXPECT_TRUE(main->isHidden()) << m;
        EXPECT_EQ(lt::WindowState(main), 1) << m;
    }
    Send(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(lt::WindowState(main), 0);
}

TEST_F(TrayWithMainWindow, MessagesBeforeAnOwnerIsSetAreDropped) {
    tray->SetCallback(nullptr);
    HideMinimised();
    Send(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(main->isHidden());
    // Setting the owner again and repeating the same message shows that the missing callback was
    // what stopped the first one.
    tray->SetCallback(main);
    Send(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(main->isVisible());
}

TEST_F(TrayWithMainWindow, EachHostsActivationDoesWhatTheUserMeant) {
    struct Case {
        const char* name;
        QSystemTrayIcon::ActivationReason reason;
        lt::TrayHost host;
        bool restores;
    };
    const Case cases[] = {
        {"X tray, single click", QSystemTrayIcon::Trigger, lt::TrayHost::XEmbed, false},
        {"X tray, double click", QSystemTrayIcon::DoubleClick, lt::TrayHost::XEmbed, true},
        {"X tray, right click", QSystemTrayIcon::Context, lt::TrayHost::XEmbed, false},
        {"X tray, middle click", QSystemTrayIcon::MiddleClick, lt::TrayHost::XEmbed, false},
        {"StatusNotifier, activate", QSystemTrayIcon::Trigger, lt::TrayHost::StatusNotifier, true},
        {"StatusNotifier, menu", QSystemTrayIcon::Context, lt::TrayHost::StatusNotifier, false},
    };
    for (const Case& c : cases) {
        // Repeated for each row because a row that restores the window leaves it visible for the
        // next.
        HideMinimised();
        // Takes the path of a desktop click: the reason becomes a list of messages, delivered by
        // window handle and icon id. A StatusNotifier trigger restores because its list ends with
        // WM_LBUTTONDBLCLK; the same trigger under XEmbed has only the button down and up.
        lt::SendTrayMessages(tray->NotifyData.hWnd, tray->NotifyData.uID,
                             lt::TrayMessages(c.reason, c.host));
        EXPECT_EQ(main->isVisible(), c.restores) << c.name;
        EXPECT_EQ(lt::WindowState(main), c.restores ? 0 : 1) << c.name;
    }
}

TEST_F(TrayWithMainWindow, TheTipKeepsTheLastCostAfterTheLineDrops) {
    SettingsStore::Save(QStringLiteral("Costs"), QStringLiteral("WDP"), QStringLiteral("4"));
    SettingsStore::Save(QStringLiteral("Costs"), QStringLiteral("ShowCost"), QStringLiteral("1"));
    ASSERT_EQ(main->Label8->text(), QStringLiteral("WeekDay-Peak"));  // Monday 10:00
    online = true;
    // The timer handler is called directly, so fifteen ticks pass without waiting.
    for (int second = 0; second < 15; ++second) main->Timer1_Timer();
    ASSERT_EQ(main->windowTitle(), QStringLiteral("Linetick 1p"));
    ASSERT_EQ(calls.back().message, NIM_MODIFY);
    ASSERT_EQ(std::string(calls.back().data.szTip), "Linetick 1p");

    online = false;
    // Marks where the calls made after the line drops begin. There may be none, so the desktop
    // icon's own tooltip is checked as well.
    const std::size_t before = calls.size();
    main->Timer2_Timer();
    ProcessEvents();  // the cost is shown once the watcher's tick is over
    EXPECT_EQ(messages, QStringList{QStringLiteral("The last session cost 1 p")});
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Linetick 1.0"));
    // The tip is taken from the tray window's caption, not the main window's, so it can keep the
    // cost while the main title returns to its design text.
    EXPECT_EQ(tray->windowTitle(), QStringLiteral("Linetick 1p"));
    // Nothing told the shell otherwise: its tip still shows the cost.
    for (std::size_t i = before; i < calls.size(); ++i)
        EXPECT_EQ(std::string(calls[i].data.szTip), "Linetick 1p");
    bool shown = false;
    for (const QSystemTrayIcon* icon : qApp->findChildren<QSystemTrayIcon*>())
        shown = shown || icon->toolTip() == QStringLiteral("Linetick 1p");
    EXPECT_TRUE(shown);
}

}  // namespace
