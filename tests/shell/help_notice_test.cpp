// The help window and the first-run notice.
#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include "dialogs/form2.h"
#include "platform/controls.h"
#include "shell/form3.h"
#include "shell/form5.h"
#include "shell/form6.h"
#include "shell/mnufrm.h"
#include "tests/shell/shell_fixture.h"

namespace lt::test {
namespace {

// Drives the help window and the first-run notice with synthetic clicks and key presses, then runs
// one shared set of checks over Form3, Form5 and Form6. Tests reach a window through owner and
// judge the outcome by what the fixture recorded: addresses in opened, message texts in messages.
// Input goes straight to the chosen widget, and ProcessEvents follows before the state of the
// windows is checked, so that queued work has run. The shared checks take their window from a
// table that pairs a name with a member function, because Form6 is opened after the main window
// has been started and the others are not.
const QString kWebsite = QStringLiteral(LINETICK_WEBSITE);
const QString kEmail = QStringLiteral(LINETICK_EMAIL);
const QString kAgree = QStringLiteral("Click on the Options box to show you understand and agree");
// Compared letter for letter with the message the program shows, so the spelling must stay the
// same as there.
const QString kSetUp = QStringLiteral(
    "Please set-up the Call-Costs, after that it's recomended you change the colour scheme to your "
    "tastes");

// Sends a press and a release at the centre of the widget. The release names the left button as
// its cause but lists no button as still held, which is how Qt describes the last button going up.
// sendEvent delivers at once and takes no ownership, so the events can live on the stack.
void Click(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// The key goes to the given widget whatever has the focus. Qt passes a key event that a widget
// ignores on to its parent, so Enter on a child can still reach the window.
void PressEnter(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

class HelpWindowTest : public ShellFixture {
  protected:
    // Uses EXPECT_NE because the ASSERT macros return without a value and so only compile in
    // functions returning void.
    Form5& OpenFromMenu() {
        Choose(owner.Get<mnufrm>().mnu_help, QStringLiteral("About/Help"));
        Form5* help = owner.Find<Form5>();
        EXPECT_NE(help, nullptr);
        return *help;
    }
};

TEST_F(HelpWindowTest, ShowsTheContactDetails) {
    Form5& help = OpenFromMenu();
    EXPECT_EQ(help.windowTitle(), "Help and Info");
    EXPECT_EQ(help.Label2->text(), "E-mail: " + kEmail);
    EXPECT_EQ(help.Label3->text(), "Visit: " + kWebsite);
    EXPECT_EQ(help.Label3->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(help.Label3->accessibleName().isEmpty());
    EXPECT_FALSE(help.windowFlags().testFlag(Qt::Tool)) << "shown in the taskbar";
}

TEST_F(HelpWindowTest, EveryClickOnTheAddressOpensTheSiteAndTheWindowStays) {
    Form5& help = OpenFromMenu();
    // Three clicks must give three entries in opened, so a repeated address may not be dropped as
    // a duplicate.
    for (int i = 0; i < 3; ++i) Click(help.Label3);
    ProcessEvents();

    // Built through QUrl so that the expected text has the form QUrl gives an address, not the raw
    // spelling of the macro.
    const QString site = QUrl(QStringLiteral("http://") + kWebsite).toString();
    EXPECT_EQ(opened, (QStringList{site, site, site}));
    EXPECT_EQ(owner.Find<Form5>(), &help);
    EXPECT_TRUE(help.isVisible());
}

TEST_F(HelpWindowTest, EnterOnTheFocusedAddressOpensTheSite) {
    Form5& help = OpenFromMenu();
    // The label has to use the key up itself. If it let it pass, Enter could travel on to the
    // window and press Ok, as it does from Frame3 in EnterPressesOk.
    PressEnter(help.Label3);
    ProcessEvents();
    EXPECT_EQ(opened, QStringList{QUrl(QStringLiteral("http://") + kWebsite).toString()});
    EXPECT_EQ(owner.Find<Form5>(), &help) << "Enter on the link does not press Ok";
}

TEST_F(HelpWindowTest, OkClosesIt) {
    Form5& help = OpenFromMenu();
    help.Command1->click();
    ProcessEvents();
    EXPECT_EQ(owner.Find<Form5>(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HelpWindowTest, EnterPressesOk) {
    Form5& help = OpenFromMenu();
    // Sent to Frame3 and not to Command1, so the test shows that Enter closes the window without
    // the button having the focus.
    PressEnter(help.Frame3);
    ProcessEvents();
    EXPECT_EQ(owner.Find<Form5>(), nullptr);
}

class NoticeTest : public ShellFixture {
  protected:
    // Switches all four timers on before the notice opens. A timer found off afterwards was then
    // stopped on the way, and had not merely never been started.
    Form6& OpenNotice() {
        Form1& main = StartMain();
        for (lt::Timer* t : {&main.Timer1, &main.Timer2, &main.Timer3, &main.Timer4})
            t->SetEnabled(true);
        return owner.Open<Form6>();
    }
};

TEST_F(NoticeTest, LoadingStopsTheMainWindowsTimers) {
    OpenNotice();
    // Not null as long as OpenNotice starts the main window first.
    Form1& main = *owner.Find<Form1>();
    EXPECT_FALSE(main.Timer1.Enabled());
    EXPECT_FALSE(main.Timer2.Enabled());
    EXPECT_FALSE(main.Timer3.Enabled());
    EXPECT_FALSE(main.Timer4.Enabled());
}

TEST_F(NoticeTest, OpensUntickedWithOkNotDefault) {
    Form6& notice = OpenNotice();
    EXPECT_EQ(lt::CheckValue(notice.Check1), 0);
    EXPECT_EQ(notice.Check1->text(), "I have read the above and agree to these terms...");
    EXPECT_FALSE(notice.Command1->isDefault());
    EXPECT_FALSE(notice.Image1->accessibleName().isEmpty());
    const QPoint screenCentre = notice.screen()->availableGeometry().center();
    // manhattanLength adds the horizontal and vertical distance: 3 and 4 pixels off give 7 and
    // pass, 5 and 4 give 9 and fail.
    EXPECT_LE((notice.frameGeometry().center() - screenCentre).manhattanLength(), 8)
        << "centred, give or take the frame";

    // The box is still unticked here, so a press of Ok would show the kAgree message. An empty
    // message list therefore proves that Ok was not pressed.
    PressEnter(notice.Check1);
    ProcessEvents();
    EXPECT_TRUE(messages.isEmpty()) << "Enter must not press Ok";
}

TEST_F(NoticeTest, OkWithoutTheTickRefusesEveryTime) {
    Form6& notice = OpenNotice();
    for (int i = 0; i < 3; ++i) notice.Command1->click();
    ProcessEvents();

    EXPECT_EQ(messages, (QStringList{kAgree, kAgree, kAgree}));
    EXPECT_EQ(owner.Find<Form6>(), &notice);
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(owner.Find<Form2>(), nullptr);
}

TEST_F(NoticeTest, OkWithTheTickClosesThenAsksForTheCallCostsThenOpensThem) {
    Form6& notice = OpenNotice();
    // Both flags start false, so the test also fails if the set-up message never comes.
    bool noticeGone = false;
    bool chargesClosed = false;
    // Runs while the message is being given, which is the only moment that shows the order: notice
    // gone, charges not yet open. By the time of the checks at the end Form2 is open.
    onMessage = [&](const QString& text) {
        if (text != kSetUp) return;
        const Form6* n = owner.Find<Form6>();
        // Either state will do at this moment: the notice already destroyed, or still held but
        // hidden.
        noticeGone = !n || !n->isVisible();
        chargesClosed = owner.Find<Form2>() == nullptr;
    };

    notice.Check1->click();
    notice.Command1->click();
    ProcessEvents();

    ASSERT_FALSE(messages.isEmpty());
    // Only the first message is fixed; later ones do not fail the test.
    EXPECT_EQ(messages.front(), kSetUp);
    EXPECT_TRUE(noticeGone);
    EXPECT_TRUE(chargesClosed);
    EXPECT_EQ(owner.Find<Form6>(), nullptr);
    ASSERT_NE(owner.Find<Form2>(), nullptr);
    EXPECT_TRUE(owner.Find<Form2>()->isVisible());
}

// The three shell windows that the user meets, each opened as the program does.
struct ShellWindow;

// The class and ShellWindow need each other: the struct holds a pointer to a member of this class,
// and the class takes the struct as its parameter. The forward declaration breaks the circle, and
// the body of Open() has to wait until the struct is complete.
class ShellWindowTest : public ShellFixture, public testing::WithParamInterface<ShellWindow> {
  public:
    QWidget* Open();
    QWidget* OpenForm3() { return &owner.Open<Form3>(); }
    QWidget* OpenForm5() { return &owner.Open<Form5>(); }
    QWidget* OpenForm6() {
        StartMain();
        return &owner.Open<Form6>();
    }
};

struct ShellWindow {
    const char* name;
    QWidget* (ShellWindowTest::*open)();
};

// GoogleTest finds this by argument type and prints the window's name in its output instead of the
// raw bytes of the struct.
void PrintTo(const ShellWindow& w, std::ostream* os) {
    *os << w.name;
}

QWidget* ShellWindowTest::Open() {
    return (this->*GetParam().open)();
}

// None of them has a control box: a close from the window manager is ignored.
TEST_P(ShellWindowTest, WindowManagerCloseIsIgnored) {
    QWidget* w = Open();
    // close() returns false when the widget ignores the close event. The visibility check after
    // ProcessEvents also catches a close that was only put off.
    EXPECT_FALSE(w->close());
    ProcessEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

// A screen reader meets a name on every control, the pictures included.
TEST_P(ShellWindowTest, EveryControlHasAnAccessibleName) {
    QWidget* w = Open();
    // findChildren searches at every depth, so controls inside frames are checked as well.
    for (QWidget* child : w->findChildren<QWidget*>()) {
        SCOPED_TRACE(child->objectName().toStdString());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child);
        ASSERT_NE(a, nullptr);
        // Trimmed first, so a name made only of blanks counts as missing.
        EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty());
    }
}

// Every text fits inside its control, and every control inside its window, in the
// font the tests run with.
TEST_P(ShellWindowTest, EverythingFits) {
    QWidget* w = Open();
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "a fixed size";
    for (QWidget* child : w->findChildren<QWidget*>()) {
        SCOPED_TRACE(child->objectName().toStdString());
        // geometry() is in the parent's coordinates, so it is compared with the parent's rect(),
        // which starts at 0,0, and not with the window's.
        EXPECT_TRUE(child->parentWidget()->rect().contains(child->geometry()))
            << "inside its parent";
        for (QWidget* sibling :
             child->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // isVisibleTo(w) leaves out controls that would stay hidden with the window shown, so
            // such a control may share its place with another. Each pair is met from both sides,
            // so one overlap is reported twice.
            if (sibling != child && sibling->isVisibleTo(w) && child->isVisibleTo(w)) {
                EXPECT_FALSE(sibling->geometry().intersects(child->geometry()))
                    << "overlaps " << sibling->objectName().toStdString();
            }
        }
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) {
            // A wrapped label has a given width and grows downwards, so its height is tested; an
            // unwrapped one grows sideways, so its width is.
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
            } else {
                EXPECT_LE(label->sizeHint().width(), label->width());
            }
        }
        // QPushButton is also a QAbstractButton, so it must be tried first. The second branch is
        // left for the other kinds, such as check boxes and radio buttons, whose size hint takes
        // in the indicator beside the text.
        if (auto* button = qobject_cast<QPushButton*>(child)) {
            // The style widens push buttons beyond their text; the text itself must fit.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 12,
                      button->width());
            // Text needs 12 pixels to spare across and 6 down: a caption 60 wide asks for a button
            // of at least 72.
            EXPECT_LE(button->fontMetrics().height() + 6, button->height());
        } else if (auto* choice = qobject_cast<QAbstractButton*>(child)) {
            EXPECT_LE(choice->sizeHint().width(), choice->width());
            EXPECT_LE(choice->sizeHint().height(), choice->height());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ShellWindowTest,
                         testing::Values(ShellWindow{"Form3", &ShellWindowTest::OpenForm3},
                                         ShellWindow{"Form5", &ShellWindowTest::OpenForm5},
                                         ShellWindow{"Form6", &ShellWindowTest::OpenForm6}),
                         [](const testing::TestParamInfo<ShellWindow>& info) {
                             // Becomes the last part of the test's name, so each name must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lt::test
