// What each window asks of the window manager's title bar: a title, and only the buttons
// its border has.
#include <QWidget>
#include <functional>

#include "dialogs/colours.h"
#include "dialogs/form2.h"
#include "dialogs/form4.h"
#include "dialogs/pass_prompts.h"
#include "dialogs/passcontrol.h"
#include "meter/main_window.h"
#include "shell/form3.h"
#include "shell/form5.h"
#include "shell/form6.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/seed.h"

namespace lt::test {
namespace {

// Loads each window through Instances and compares its Qt window flags with a table row saying
// whether it stays off the taskbar and whether it has a close button. Get is used rather than Open
// because the flags can be read without showing the window. The remaining expectations, a title
// and no minimise or maximise button, are the same for every row.
template <class W>
QWidget& Load(Instances& owner) {
    return owner.Get<W>();
}

class TitleBarTest : public ShellFixture {
  protected:
    TitleBarTest() { SeedNormalStart(); }
};

TEST_F(TitleBarTest, EachWindowAsksForItsTitleAndOnlyTheButtonsItsBorderHas) {
    const struct {
        const char* caption;
        std::function<QWidget&(Instances&)> load;
        bool offTheTaskbar;
        bool close;
    } windows[] = {
        {"the main window", Load<Form1>, false, false},
        {"Bill Options", Load<Form2>, true, false},
        {"Quit or Just Minimize?", Load<Form3>, true, false},
        {"Loading Options", Load<Form4>, true, true},
        {"Help and Info", Load<Form5>, false, false},
        {"the first-run notice", Load<Form6>, false, false},
        {"Password Control System", Load<Passcontrol>, true, false},
        {"Please Enter Password! (call charges)", Load<Pass1>, true, false},
        {"Please Enter Password! (password control)", Load<Pass2>, true, false},
        {"Please Enter Password! (clearing)", Load<Pass3>, true, false},
        {"Choose Your Colours Bud!", Load<colours>, true, false},
    };
    for (const auto& c : windows) {
        SCOPED_TRACE(c.caption);
        const Qt::WindowFlags flags = c.load(owner).windowFlags();
        // Compared for equality because Qt::Tool contains the Qt::Window bit: testFlag(Qt::Window)
        // would also pass for a tool window. The mask removes the hint bits first.
        EXPECT_EQ(flags & Qt::WindowType_Mask, c.offTheTaskbar ? Qt::Tool : Qt::Window);
        // This flag turns off Qt's default title bar hints. Without it, a button could appear
        // although its own hint is not set, and the checks below would prove little.
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "only the hints given";
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        // Checked in both directions, so a close button that appears unasked fails just as a lost
        // one does. Loading Options is the one row that expects it.
        EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.close);
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Qt gives a close button its window menu; otherwise there is none.
        if (!c.close) {
            EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint)) << "no control box";
        }
    }
}

}  // namespace
}  // namespace lt::test
