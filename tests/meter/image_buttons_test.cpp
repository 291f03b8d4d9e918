// The main window's "File", "Hide" and "Help" pictures as buttons: by mouse, keyboard and
// screen reader alike.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "meter/main_window.h"
#include "platform/clickable_label.h"
#include "platform/controls.h"
#include "tests/support/seed.h"
#include "tests/support/ui_fixture.h"

namespace {

struct ButtonCase {
    const char* name;  // what the picture says, and what a screen reader is told
    lt::ClickableLabel* Form1::*button;
    int tabs;           // Tab presses from the window's own focus
    const char* opens;  // what a click does
};

class ImageButtonTest : public lt::test::UiFixture, public testing::WithParamInterface<ButtonCase> {
  protected:
    void SetUp() override {
        lt::test::SeedNormalStart();
        owner.seams.trayAvailable = [] { return true; };
        owner.seams.popupMenu = [this](QMenu& menu) -> QAction* {
            popped = menu.title();
            return nullptr;  // dismissed
        };
        main = &owner.Get<Form1>();
        main->connectionCheck = [] { return false; };
        button = main->*GetParam().button;
    }

    // The window shown and active again, holding the focus itself as when it opens.
    void Reset() {
        popped.clear();
        if (main->isHidden()) {
            // Minimised offline, the watcher took it off the screen. A desktop then gives the
            // focus to another window; the offscreen one goes on counting the hidden window
            // focused and so never reports it active again when it comes back.
            QWidget elsewhere;
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(BecomesActive(&elsewhere));
        }
        lt::SetWindowState(main, 0);
        main->show();
        main->activateWindow();
        ASSERT_TRUE(BecomesActive(main));
        main->setFocus();
    }

    // What the last press did, as a user sees it.
    QString Opened() {
        ProcessEvents();
        if (!popped.isEmpty()) return popped + " menu";
        return lt::WindowState(main) == 1 ? "minimised" : "nothing";
    }

    // A key as the keyboard sends it: to the focus, or to the active window.
    static void Key(int key) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }

    void FocusByTab() {
        Reset();
        for (int i = 0; i < GetParam().tabs; ++i) Key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), button);
    }

    Form1* main = nullptr;
    lt::ClickableLabel* button = nullptr;
    QString popped;
};

TEST_P(ImageButtonTest, AClickOpensIt) {
    Reset();
    const QPoint centre = button->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
    EXPECT_EQ(Opened(), GetParam().opens);
}

TEST_P(ImageButtonTest, TabReachesItAndShowsWhereTheFocusIs) {
    Reset();
    const QImage resting = button->grab().toImage();
    FocusByTab();
    EXPECT_NE(button->grab().toImage(), resting) << "no focus indication";
    EXPECT_EQ(Opened(), "nothing") << "the focus alone presses nothing";
}

TEST_P(ImageButtonTest, SpaceAndEnterPressIt) {
    for (const int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        FocusByTab();
        Key(key);
        const bool menu = !popped.isEmpty();
        EXPECT_EQ(Opened(), GetParam().opens);
        if (menu) {
            EXPECT_EQ(QApplication::focusWidget(), button) << "focus back after the menu";
        }
    }
}

TEST_P(ImageButtonTest, AScreenReaderSeesAButtonItCanPress) {
    Reset();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), GetParam().name);
    EXPECT_TRUE(access->state().focusable);
    QAccessibleActionInterface* actions = access->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Opened(), GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(FileHideHelp, ImageButtonTest,
                         testing::Values(ButtonCase{"File", &Form1::file_off, 1, "File menu"},
                                         ButtonCase{"Hide", &Form1::hide_off, 2, "minimised"},
                                         ButtonCase{"Help", &Form1::help_off, 3, "Help menu"}),
                         [](const testing::TestParamInfo<ButtonCase>& info) {
                             return std::string(info.param.name);
                         });

class NewMainWindowTest : public lt::test::UiFixture {};

TEST_F(NewMainWindowTest, TheFirstTabGoesToFile) {
    lt::test::SeedNormalStart();
    Form1& main = owner.Get<Form1>();
    lt::SetWindowState(&main, 0);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(BecomesActive(&main));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &tab);
    EXPECT_EQ(QApplication::focusWidget(), main.file_off);
}

}  // namespace
