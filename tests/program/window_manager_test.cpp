// The built program under a real window manager (openbox on Xvfb), during a call on a real
// PPP-type link so that the main window is up: its close button asks, and ends nothing.
#include <gtest/gtest.h>

#include "settings/settings_store.h"
#include "tests/program/program.h"
#include "tests/program/x_display.h"
#include "tests/support/ppp_link.h"

namespace {

using lt::SettingsStore;
using lt::test::Program;
using lt::test::XDisplay;

// The window of the process whose caption starts so; empty when there is none.
QString WindowOf(const XDisplay& display, qint64 pid, const QString& captionStart) {
    for (const XDisplay::Window& w : display.WindowsOf(pid))
        if (w.caption.startsWith(captionStart)) return w.id;
    return {};
}

TEST(WindowManager, TheCloseButtonOnTheMainWindowAsksToQuitOrHideAndEndsNothing) {
    std::string why;
    if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
    XDisplay display;
    if (!display.Start(true, &why)) GTEST_SKIP() << why;
    lt::test::SeedNormalStart();
    auto link = lt::test::PppLink::create("ppp0");
    ASSERT_TRUE(link);
    ASSERT_TRUE(link->up());
    ASSERT_TRUE(link->carrier(true));
    Program program({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name(), "SESSION_MANAGER",
                     "DBUS_SESSION_BUS_ADDRESS"});
    ASSERT_TRUE(lt::test::WaitForSetting("Options", "amion", "1", 15000))
        << program.log().toStdString();

    // The hidden tray window has the main window's caption too, but no window manager
    // ever sees it: the one listed for the process is the main window.
    QString main;
    ASSERT_TRUE(lt::test::WaitUntil(
        [&] { return !(main = WindowOf(display, program.pid(), "Linetick")).isEmpty(); }, 15000))
        << program.log().toStdString();
    ASSERT_TRUE(display.Close(main));

    QString dialog;
    ASSERT_TRUE(lt::test::WaitUntil(
        [&] {
            return !(dialog = WindowOf(display, program.pid(), "Quit or Just Minimize?")).isEmpty();
        },
        10000))
        << program.log().toStdString();
    EXPECT_EQ(program.waitForExit(1000), -1)
        << "the program ended: " << program.log().toStdString();
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "1");
    EXPECT_EQ(WindowOf(display, program.pid(), "Linetick"), main);

    // The dialog has no control box either: its close button leaves it open.
    ASSERT_TRUE(display.Close(dialog));
    lt::test::Sleep(1000);
    EXPECT_EQ(WindowOf(display, program.pid(), "Quit or Just Minimize?"), dialog);
    EXPECT_EQ(program.waitForExit(0), -1) << "the program ended: " << program.log().toStdString();
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "1");
}

}  // namespace
