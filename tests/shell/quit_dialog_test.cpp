// The quit-or-hide dialog: hiding keeps the program running, exiting shuts it down.
#include <QKeyEvent>

#include "platform/controls.h"
#include "shell/form3.h"
#include "shell/mnufrm.h"
#include "tests/shell/shell_fixture.h"

namespace lt::test {
namespace {

// Opens the quit-or-hide dialog from the File menu, picks a choice and confirms it with the button
// or Enter. Hiding must leave the main window in place but minimised, with endedWith still empty;
// exiting must close it, reset the stored amion setting and record an end code of 0. Tests that
// follow the main window start it before opening the dialog, and all outcomes are read after
// ProcessEvents has run the queued work. The onMessage hook looks at the state in the middle of
// the shutdown, which the final checks cannot show.
class QuitDialogTest : public ShellFixture {
  protected:
    Form3& OpenFromMenu() {
        Choose(owner.Get<mnufrm>().mnu_file, QStringLiteral("Hide/Exit"));
        Form3* dialog = owner.Find<Form3>();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }

    // A real Enter key press, delivered where the keyboard focus is.
    static void PressEnter(QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }
};

TEST_F(QuitDialogTest, OpensCentredWithHideSelected) {
    Form3& dialog = OpenFromMenu();
    EXPECT_EQ(dialog.windowTitle(), "Quit or Just Minimize?");
    EXPECT_TRUE(dialog.Option1->isChecked());
    EXPECT_FALSE(dialog.Option2->isChecked());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    const QPoint screenCentre = dialog.screen()->availableGeometry().center();
    EXPECT_LE((dialog.frameGeometry().center() - screenCentre).manhattanLength(), 8)
        << "centred, give or take the frame";
}

TEST_F(QuitDialogTest, EnterAtOnceMinimisesTheMainWindowAndKeepsRunning) {
    Form1& main = StartMain();
    Form3& dialog = OpenFromMenu();
    // The dialog's own record of its focused child, which does not depend on the desktop having
    // made the dialog the active window.
    QWidget* focus = dialog.focusWidget();
    ASSERT_EQ(focus, dialog.Option1) << "the selected choice has the focus";

    PressEnter(focus);
    ProcessEvents();

    EXPECT_EQ(owner.Find<Form3>(), nullptr);
    EXPECT_EQ(owner.Find<Form1>(), &main);
    EXPECT_EQ(lt::WindowState(&main), 1);
    EXPECT_FALSE(endedWith.has_value());
}

TEST_F(QuitDialogTest, EnterOnEitherChoiceOrTheButtonPressesOk) {
    for (const char* name : {"Option1", "Option2", "Command1"}) {
        SCOPED_TRACE(name);
        // Only the first round starts the main window; later rounds use the same one again.
        Form1& main = owner.Find<Form1>() ? *owner.Find<Form1>() : StartMain();
        // Back to 0 each round, so that the 1 expected below comes from this round and is not left
        // over from the last.
        lt::SetWindowState(&main, 0);
        Form3& dialog = OpenFromMenu();
        dialog.Option1->click();  // hide: the main window survives for the next round
        // Searches by object name, so the controls must carry the same object names as their
        // members.
        auto* target = dialog.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(target, nullptr);

        PressEnter(target);
        ProcessEvents();

        EXPECT_EQ(owner.Find<Form3>(), nullptr);
        EXPECT_EQ(lt::WindowState(&main), 1);
    }
    EXPECT_FALSE(endedWith.has_value());
}

TEST_F(QuitDialogTest, ChoicesAreOneGroup) {
    Form3& dialog = OpenFromMenu();
    dialog.Option2->click();
    EXPECT_FALSE(dialog.Option1->isChecked());
    EXPECT_TRUE(dialog.Option2->isChecked());
    dialog.Option1->click();
    EXPECT_TRUE(dialog.Option1->isChecked());
    EXPECT_FALSE(dialog.Option2->isChecked());
}

TEST_F(QuitDialogTest, ExitRunsTheShutdownStepsThenEnds) {
    Form1& main = StartMain();
    // Starts at "1" so that the "0" found at the end must have been written by the shutdown.
    SettingsStore::Save(QStringLiteral("Options"), QStringLiteral("amion"), QStringLiteral("1"));
    SettingsStore::Save(QStringLiteral("Costs"), QStringLiteral("Total"), QStringLiteral("120"));
    lt::SetText(main.Label15, QStringLiteral("37"));
    Form3& dialog = OpenFromMenu();
    // Both flags start at the opposite of what is expected, so the test fails if no message is
    // shown.
    bool dialogGoneAtMessage = false;
    bool endedAtMessage = true;
    // Fixes the order: the dialog is gone before the message appears, and the program ends only
    // after it.
    onMessage = [&](const QString&) {
        dialogGoneAtMessage = owner.Find<Form3>() == nullptr;
        endedAtMessage = endedWith.has_value();
    };

    dialog.Option2->click();
    dialog.Command1->click();
    ProcessEvents();

    // The 37 comes from Label15, and the text has no blank before "Pence".
    EXPECT_EQ(messages, QStringList{"The Last Session Cost 37Pence"});
    EXPECT_TRUE(dialogGoneAtMessage);
    EXPECT_FALSE(endedAtMessage);
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "0");
    // The stored total must stay as it was; 157 would mean that the 37 had been added to it.
    EXPECT_EQ(SettingsStore::Get("Costs", "Total"), "120");
    EXPECT_EQ(owner.Find<Form1>(), nullptr);
    // endedWith is an optional, and an empty one never equals 0, so this checks both that the
    // program ended and with which code.
    EXPECT_EQ(endedWith, 0);
}

TEST_F(QuitDialogTest, ExitWithoutASessionCostShowsNoMessage) {
    Form1& main = StartMain();
    SettingsStore::Save(QStringLiteral("Options"), QStringLiteral("amion"), QStringLiteral("1"));
    // A cost of 0 is what keeps the message away; with 37 the test above gets one.
    lt::SetText(main.Label15, QStringLiteral("0"));
    Form3& dialog = OpenFromMenu();

    dialog.Option2->click();
    // Confirms with Enter on the choice itself, so exiting is also covered without a click on the
    // button.
    PressEnter(dialog.Option2);
    ProcessEvents();

    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "0");
    EXPECT_EQ(owner.Find<Form1>(), nullptr);
    EXPECT_EQ(endedWith, 0);
}

}  // namespace
}  // namespace lt::test
