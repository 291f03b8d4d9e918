// The tray icon's menu: its items, and that each runs what its "File" or "Help" twin runs.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "dialogs/colours.h"
#include "dialogs/form2.h"
#include "dialogs/form4.h"
#include "dialogs/pass_prompts.h"
#include "dialogs/passcontrol.h"
#include "shell/call_history.h"
#include "shell/form3.h"
#include "shell/form5.h"
#include "shell/frm_tray_icon.h"
#include "shell/mnufrm.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/seed.h"

namespace lt::test {
namespace {

// The menu's items as shown: separators as empty texts.
QStringList Texts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* a : menu.actions()) texts << (a->isSeparator() ? QString() : a->text());
    return texts;
}

// The windows on show, by their types' names, in order.
std::vector<std::string> ShownWindows() {
    std::vector<std::string> names;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) names.emplace_back(typeid(*w).name());
    std::sort(names.begin(), names.end());
    return names;
}

class TrayMenuTest : public ShellFixture {
  protected:
    // The menu belongs to the tray icon, so there is a tray. Without one the watcher keeps
    // the main window, loaded by the windows the items open, in the taskbar.
    TrayMenuTest() {
        SeedNormalStart();
        owner.seams.trayAvailable = [] { return true; };
    }

    QMenu& TrayMenu() {
        QMenu* menu = owner.Get<frmTrayIcon>().TrayMenu();
        EXPECT_NE(menu, nullptr);
        return *menu;
    }
};

TEST_F(TrayMenuTest, ShowLinetickAndCallHistoryThenTheFileItemsThenAboutHelp) {
    const QStringList expected{
        "Show Linetick",     "Call History", "", "Loading Options", "Graphical Options",
        "&Password Control", "Call Charges", "", "Hide/Exit",       "",
        "About/Help"};
    EXPECT_EQ(Texts(TrayMenu()), expected);
    // Item for item the "File" menu, then the "Help" menu.
    mnufrm& menus = owner.Get<mnufrm>();
    EXPECT_EQ(Texts(TrayMenu()).mid(3, menus.mnu_file.actions().size()), Texts(menus.mnu_file));
    EXPECT_EQ(Texts(TrayMenu()).last(), Texts(menus.mnu_help).last());
    EXPECT_EQ(TrayMenu().defaultAction()->text(), "Show Linetick");
}

TEST_F(TrayMenuTest, ShowLinetickBringsTheWindowBackAsADoubleClickDoes) {
    Form1& main = StartMain();
    lt::SetWindowState(&main, 1);
    main.Timer2_Timer();  // offline and minimised: off the screen
    ASSERT_FALSE(main.isVisible());

    ASSERT_NE(Choose(TrayMenu(), QStringLiteral("Show Linetick")), nullptr);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(lt::WindowState(&main), 0);
}

TEST_F(TrayMenuTest, CallHistoryOpensTheHistoryWhichTheMainWindowsMenusDoNotOffer) {
    ASSERT_NE(Choose(TrayMenu(), QStringLiteral("Call History")), nullptr);
    ProcessEvents();
    EXPECT_EQ(ShownWindows(), std::vector<std::string>{typeid(CallHistory).name()});
    EXPECT_EQ(owner.Find<CallHistory>()->windowTitle(), "Call History");

    mnufrm& menus = owner.Get<mnufrm>();
    for (const QMenu* m : {&menus.mnu_file, &menus.mnu_help})
        EXPECT_FALSE(Texts(*m).contains("Call History")) << m->title().toStdString();
}

struct TwinCase {
    const char* name;
    bool helpMenu;
    QString caption;
    std::optional<QString> usepass;  // nothing: the switch was never stored
    std::string opens;               // the window's type name
};

void PrintTo(const TwinCase& c, std::ostream* os) {
    *os << c.name;
}

class TrayMenuTwinTest : public TrayMenuTest, public testing::WithParamInterface<TwinCase> {};

TEST_P(TrayMenuTwinTest, RunsWhatItsTwinRuns) {
    const TwinCase& c = GetParam();
    if (c.usepass) SettingsStore::Save(keys::kUsepass, *c.usepass);

    ASSERT_NE(Choose(TrayMenu(), c.caption), nullptr);
    ProcessEvents();
    const std::vector<std::string> fromTray = ShownWindows();

    owner.UnloadAll();
    ProcessEvents();
    ASSERT_EQ(ShownWindows(), std::vector<std::string>());
    mnufrm& menus = owner.Get<mnufrm>();
    ASSERT_NE(Choose(c.helpMenu ? menus.mnu_help : menus.mnu_file, c.caption), nullptr);
    ProcessEvents();

    EXPECT_EQ(fromTray, std::vector<std::string>{c.opens});
    EXPECT_EQ(ShownWindows(), fromTray);
}

INSTANTIATE_TEST_SUITE_P(
    Items, TrayMenuTwinTest,
    testing::Values(
        TwinCase{"LoadingOptions", false, "Loading Options", std::nullopt, typeid(Form4).name()},
        TwinCase{"GraphicalOptions", false, "Graphical Options", std::nullopt,
                 typeid(colours).name()},
        TwinCase{"PasswordGateOn", false, "&Password Control", "1", typeid(Pass2).name()},
        TwinCase{"PasswordGateOff", false, "&Password Control", "0", typeid(Passcontrol).name()},
        TwinCase{"ChargesGateOn", false, "Call Charges", "1", typeid(Pass1).name()},
        TwinCase{"ChargesGateOff", false, "Call Charges", "0", typeid(Form2).name()},
        TwinCase{"HideExit", false, "Hide/Exit", std::nullopt, typeid(Form3).name()},
        TwinCase{"AboutHelp", true, "About/Help", std::nullopt, typeid(Form5).name()}),
    [](const testing::TestParamInfo<TwinCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lt::test
