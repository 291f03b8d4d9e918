// The "File" and "Help" popup menus and what each item opens.
#include <QAction>
#include <QApplication>
#include <functional>
#include <optional>

#include "dialogs/colours.h"
#include "dialogs/form2.h"
#include "dialogs/form4.h"
#include "dialogs/pass_prompts.h"
#include "dialogs/passcontrol.h"
#include "shell/form3.h"
#include "shell/form5.h"
#include "shell/mnufrm.h"
#include "tests/shell/shell_fixture.h"

namespace lt::test {
namespace {

// Checks what the two popup menus hold, then chooses items by caption and looks at which window
// came up. The item tests run from a table: a case may first store the Usepass setting, then
// Choose triggers the item, and Shown looks the expected window up through owner. For the two
// items that can ask for a password, a case also names the window that must not appear, so that
// the prompt and the window behind it cannot both open unnoticed. The last test chooses one item
// twice and expects a single dialog.
class MenuTest : public ShellFixture {};

TEST_F(MenuTest, FileMenuListsItsItemsInOrder) {
    mnufrm& menus = owner.Get<mnufrm>();
    EXPECT_EQ(menus.windowTitle(), "Menu Form");
    EXPECT_FALSE(menus.isVisible());
    EXPECT_EQ(menus.mnu_file.title(), "File");

    const QList<QAction*> items = menus.mnu_file.actions();
    // The pointer fixes which action stands at each place and the text fixes its caption. The
    // ampersand marks the shortcut letter and is part of the text, so the table further down has
    // to write it too.
    const std::vector<std::pair<QAction*, QString>> expected{
        {menus.mnu_file_loading, "Loading Options"},
        {menus.mnu_file_graphics, "Graphical Options"},
        {menus.mnu_file_pass, "&Password Control"},
        {menus.mnu_charges_charges, "Call Charges"},
        {menus.mnu_blank, ""},
        {menus.mnu_file_exit, "Hide/Exit"},
    };
    // Has to stop the test on a mismatch, because the loop indexes items by the length of
    // expected.
    ASSERT_EQ(items.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[qsizetype(i)], expected[i].first);
        EXPECT_EQ(items[qsizetype(i)]->text(), expected[i].second);
        // Exactly one entry, mnu_blank, may be a separator; the others must be real items.
        EXPECT_EQ(items[qsizetype(i)]->isSeparator(), expected[i].first == menus.mnu_blank);
    }
}

TEST_F(MenuTest, HelpMenuHoldsAboutHelp) {
    mnufrm& menus = owner.Get<mnufrm>();
    EXPECT_EQ(menus.mnu_help.title(), "Help");
    const QList<QAction*> items = menus.mnu_help.actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0], menus.mnu_help_help);
    EXPECT_EQ(items[0]->text(), "About/Help");
}

// Gives null both for a window that does not exist and for one that is hidden, so a window that
// was loaded but never shown does not count as open. The common QWidget* result lets every window
// type fit the same function fields of ItemCase.
template <class W>
QWidget* Shown(Instances& owner) {
    W* w = owner.Find<W>();
    return w && w->isVisible() ? w : nullptr;
}

struct ItemCase {
    const char* name;
    bool helpMenu;
    QString caption;
    std::optional<QString> usepass;  // nothing: the switch was never stored
    std::function<QWidget*(Instances&)> opens;
    // Left empty for items without a password gate; the test then skips this check.
    std::function<QWidget*(Instances&)> staysClosed;
};

void PrintTo(const ItemCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuItemTest : public ShellFixture, public testing::WithParamInterface<ItemCase> {};

TEST_P(MenuItemTest, ChoosingTheItemOpensItsWindow) {
    const ItemCase& c = GetParam();
    // Stored before the item is chosen, and only if the case has a value. An empty string is still
    // written, so a blank setting and an absent one remain two different cases.
    if (c.usepass)
        SettingsStore::Save(QStringLiteral("Options"), QStringLiteral("Usepass"), *c.usepass);
    mnufrm& menus = owner.Get<mnufrm>();

    ASSERT_NE(Choose(c.helpMenu ? menus.mnu_help : menus.mnu_file, c.caption), nullptr);

    EXPECT_NE(c.opens(owner), nullptr);
    if (c.staysClosed) {
        EXPECT_EQ(c.staysClosed(owner), nullptr);
    }
    EXPECT_FALSE(menus.isVisible());
}

// Only the exact text "1" turns the gate on: Password Control then leads to Pass2 and Call Charges
// to Pass1. With "0", an empty text, no setting, or " 1" with its leading blank, the window opens
// directly. The blank case would fail if the program trimmed the value or read it as a number.
INSTANTIATE_TEST_SUITE_P(
    Items, MenuItemTest,
    testing::Values(
        ItemCase{"LoadingOptions", false, "Loading Options", std::nullopt, Shown<Form4>, {}},
        ItemCase{"GraphicalOptions", false, "Graphical Options", std::nullopt, Shown<colours>, {}},
        ItemCase{"PasswordGateOn", false, "&Password Control", "1", Shown<Pass2>,
                 Shown<Passcontrol>},
        ItemCase{"PasswordGateOff", false, "&Password Control", "0", Shown<Passcontrol>,
                 Shown<Pass2>},
        ItemCase{"PasswordGateEmpty", false, "&Password Control", "", Shown<Passcontrol>,
                 Shown<Pass2>},
        ItemCase{"PasswordGateBlank1", false, "&Password Control", " 1", Shown<Passcontrol>,
                 Shown<Pass2>},
        ItemCase{"PasswordGateMissing", false, "&Password Control", std::nullopt,
                 Shown<Passcontrol>, Shown<Pass2>},
        ItemCase{"ChargesGateOn", false, "Call Charges", "1", Shown<Pass1>, Shown<Form2>},
        ItemCase{"ChargesGateOff", false, "Call Charges", "0", Shown<Form2>, Shown<Pass1>},
        ItemCase{"ChargesGateEmpty", false, "Call Charges", "", Shown<Form2>, Shown<Pass1>},
        ItemCase{"ChargesGateBlank1", false, "Call Charges", " 1", Shown<Form2>, Shown<Pass1>},
        ItemCase{"ChargesGateMissing", false, "Call Charges", std::nullopt, Shown<Form2>,
                 Shown<Pass1>},
        ItemCase{"HideExit", false, "Hide/Exit", std::nullopt, Shown<Form3>, {}},
        ItemCase{"AboutHelp", true, "About/Help", std::nullopt, Shown<Form5>, {}}),
    [](const testing::TestParamInfo<ItemCase>& info) { return std::string(info.param.name); });

TEST_F(MenuTest, HideExitTwiceGivesOneQuitDialog) {
    mnufrm& menus = owner.Get<mnufrm>();
    Choose(menus.mnu_file, "Hide/Exit");
    Form3* first = owner.Find<Form3>();
    ASSERT_NE(first, nullptr);
    Choose(menus.mnu_file, "Hide/Exit");
    ProcessEvents();

    EXPECT_EQ(owner.Find<Form3>(), first);
    EXPECT_TRUE(first->isVisible());
    int dialogs = 0;
    // Counts through Qt and not through owner, so a second dialog that owner did not return would
    // be found too.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Form3*>(w)) ++dialogs;
    EXPECT_EQ(dialogs, 1);
}

}  // namespace
}  // namespace lt::test
