// Opening a window that is already open and minimised brings it back in front.
#include <QApplication>
#include <QWindow>
#include <functional>

#include "dialogs/colours.h"
#include "dialogs/form2.h"
#include "dialogs/form4.h"
#include "dialogs/pass_prompts.h"
#include "dialogs/passcontrol.h"
#include "shell/form3.h"
#include "shell/form5.h"
#include "shell/mnufrm.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/seed.h"

namespace lt::test {
namespace {

// Opens each shell window through the fixture's Instances, minimises it and opens it again,
// checking that the same object comes back restored, visible and active. The template turns a
// window type into an ordinary function, so unrelated classes can sit in one table and share one
// loop. The second test takes the route a user takes, choosing the menu item twice with the
// password setting on.
template <class W>
QWidget& Open(Instances& owner) {
    return owner.Open<W>();
}

class ReopenTest : public ShellFixture {
  protected:
    ReopenTest() { SeedNormalStart(); }
};

TEST_F(ReopenTest, AMinimisedWindowComesBackInFrontWhenOpenedAgain) {
    const struct {
        const char* caption;
        std::function<QWidget&(Instances&)> open;
    } windows[] = {
        {"Bill Options", Open<Form2>},
        {"Please Enter Password! (call charges)", Open<Pass1>},
        {"Please Enter Password! (password control)", Open<Pass2>},
        {"Please Enter Password! (clearing)", Open<Pass3>},
        {"Password Control System", Open<Passcontrol>},
        {"Choose Your Colours Bud!", Open<colours>},
        {"Loading Options", Open<Form4>},
        {"Help and Info", Open<Form5>},
        {"Quit or Just Minimize?", Open<Form3>},
    };
    for (const auto& c : windows) {
        SCOPED_TRACE(c.caption);
        QWidget& w = c.open(owner);
        w.showMinimized();  // as a window manager's minimise button does
        ProcessEvents();
        ASSERT_TRUE(w.isMinimized());

        // Comparing addresses ties the checks below to the window the second call returned, not to
        // a new instance beside it.
        EXPECT_EQ(&c.open(owner), &w);
        ProcessEvents();
        EXPECT_FALSE(w.isMinimized());
        EXPECT_TRUE(w.isVisible());
        ASSERT_NE(w.windowHandle(), nullptr);
        EXPECT_TRUE(w.windowHandle()->isVisible());
        EXPECT_TRUE(BecomesActive(&w));
    }
}

TEST_F(ReopenTest, AMinimisedPasswordPromptNoLongerBlocksCallCharges) {
    // Saved before the menu item is chosen, because the test relies on that choice opening the
    // password prompt.
    SettingsStore::Save(keys::kUsepass, QStringLiteral("1"));
    mnufrm& menus = owner.Get<mnufrm>();
    ASSERT_NE(Choose(menus.mnu_file, QStringLiteral("Call Charges")), nullptr);
    Pass1* prompt = owner.Find<Pass1>();
    ASSERT_NE(prompt, nullptr);
    prompt->showMinimized();
    ProcessEvents();

    ASSERT_NE(Choose(menus.mnu_file, QStringLiteral("Call Charges")), nullptr);
    ProcessEvents();
    // A non-null result from Choose only shows that the item was found; this shows that the
    // existing prompt was reused.
    EXPECT_EQ(owner.Find<Pass1>(), prompt);
    EXPECT_FALSE(prompt->isMinimized());
    EXPECT_TRUE(prompt->isVisible());
}

}  // namespace
}  // namespace lt::test
