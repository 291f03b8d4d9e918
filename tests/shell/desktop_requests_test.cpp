// What the desktop asks of the program: the window manager's close button on windows
// without a control box, an end signal, an end with nobody there to answer.
#include <QCloseEvent>
#include <QWindow>
#include <csignal>

#include "dialogs/colours.h"
#include "dialogs/form2.h"
#include "dialogs/pass_prompts.h"
#include "dialogs/passcontrol.h"
#include "platform/controls.h"
#include "platform/end_signals.h"
#include "shell/form3.h"
#include "shell/form5.h"
#include "shell/form6.h"
#include "shell/frm_tray_icon.h"
#include "shell/program_end.h"
#include "tests/shell/shell_fixture.h"

namespace lt::test {
namespace {

// The window manager's close button: the platform hands the window a close event, which
// reaches the widget as a spontaneous one (QWindow::close() would be the program's own).
void CloseFromWindowManager(QWidget& w) {
    ASSERT_NE(w.windowHandle(), nullptr);
    QCloseEvent request;
    QCoreApplication::sendEvent(w.windowHandle(), &request);
    QCoreApplication::processEvents();
}

class CloseButtonTest : public ShellFixture {};

TEST_F(CloseButtonTest, OnTheMainWindowAsksToQuitOrHideAndEndsNothing) {
    Form1& main = StartMain();
    SettingsStore::Save(QStringLiteral("Options"), QStringLiteral("amion"), QStringLiteral("1"));
    SettingsStore::Save(QStringLiteral("Options"), QStringLiteral("Usepass"), QStringLiteral("1"));
    lt::SetText(main.Label15, QStringLiteral("37"));
    ProcessEvents();

    CloseFromWindowManager(main);
    ProcessEvents();

    const Form3* dialog = owner.Find<Form3>();
    ASSERT_NE(dialog, nullptr) << "no password asked, as for \"Hide/Exit\"";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->Option1->isChecked());
    EXPECT_EQ(owner.Find<Form1>(), &main);
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(owner.Find<frmTrayIcon>()->IconAdded);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "1");
    EXPECT_FALSE(endedWith.has_value());

    // Asked again while the dialog is open: still the one dialog.
    CloseFromWindowManager(main);
    EXPECT_EQ(owner.Find<Form3>(), dialog);
}

// Every window without a control box, opened as the program opens it.
struct NoControlBox {
    const char* name;
    QWidget& (*open)(Instances& owner);
};

void PrintTo(const NoControlBox& w, std::ostream* os) {
    *os << w.name;
}

class NoControlBoxTest : public ShellFixture, public testing::WithParamInterface<NoControlBox> {};

TEST_P(NoControlBoxTest, ACloseFromTheWindowManagerLeavesItOpen) {
    StartMain();
    QWidget& w = GetParam().open(owner);
    ProcessEvents();
    ASSERT_TRUE(w.isVisible());

    CloseFromWindowManager(w);
    ProcessEvents();

    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(endedWith.has_value());
    EXPECT_TRUE(messages.isEmpty());
}

template <class W>
QWidget& Open(Instances& owner) {
    return owner.Open<W>();
}

INSTANTIATE_TEST_SUITE_P(Windows, NoControlBoxTest,
                         testing::Values(NoControlBox{"BillOptions", &Open<Form2>},
                                         NoControlBox{"Colours", &Open<colours>},
                                         NoControlBox{"PasswordControl", &Open<Passcontrol>},
                                         NoControlBox{"PasswordPrompt1", &Open<Pass1>},
                                         NoControlBox{"PasswordPrompt2", &Open<Pass2>},
                                         NoControlBox{"PasswordPrompt3", &Open<Pass3>},
                                         NoControlBox{"QuitOrHide", &Open<Form3>},
                                         NoControlBox{"Help", &Open<Form5>},
                                         NoControlBox{"FirstRunNotice", &Open<Form6>}),
                         [](const testing::TestParamInfo<NoControlBox>& info) {
                             return std::string(info.param.name);
                         });

// ---- ends with nobody there to answer ------------------------------------------------

class UnattendedEndTest : public ShellFixture {
  protected:
    // A call of 37 pence under way, a total of 120, and colours the hive no longer holds.
    Form1& MidCall() {
        Form1& main = StartMain();
        SettingsStore::Save(QStringLiteral("Options"), QStringLiteral("amion"),
                            QStringLiteral("1"));
        SettingsStore::Save(QStringLiteral("Costs"), QStringLiteral("Total"),
                            QStringLiteral("120"));
        lt::SetText(main.Label15, QStringLiteral("37"));
        lt::SetTextColour(main.FC, 255);
        lt::SetTextColour(main.FBC, 65535);
        return main;
    }

    void ExpectTheShutdownStepsWithoutABox() {
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_FALSE(owner.Find<frmTrayIcon>()->IconAdded);
        EXPECT_EQ(SettingsStore::Get("Options", "amion"), "0");
        EXPECT_EQ(SettingsStore::Get("Colours", "FC"), "255");
        EXPECT_EQ(SettingsStore::Get("Colours", "FBC"), "65535");
        EXPECT_EQ(SettingsStore::Get("Costs", "Total"), "120");
        EXPECT_EQ(endedWith, 0);
    }
};

TEST_F(UnattendedEndTest, RunsTheShutdownStepsOnceWithoutAMessageBox) {
    MidCall();
    EndUnattended(QStringLiteral("test"));
    ExpectTheShutdownStepsWithoutABox();

    // The window going later does not run them again.
    SettingsStore::Save(QStringLiteral("Options"), QStringLiteral("amion"), QStringLiteral("1"));
    owner.UnloadAll();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "1");
}

// The ways the desktop asks for an end without anyone to answer.
struct DesktopEnd {
    const char* name;
    void (*ask)();
};

void PrintTo(const DesktopEnd& e, std::ostream* os) {
    *os << e.name;
}

class DesktopEndTest : public UnattendedEndTest, public testing::WithParamInterface<DesktopEnd> {};

TEST_P(DesktopEndTest, EndsThatWay) {
    MidCall();
    EndSignals endSignals;
    EndOnDesktopRequest(*qGuiApp, endSignals);
    GetParam().ask();
    QCoreApplication::processEvents();
    ExpectTheShutdownStepsWithoutABox();
}

INSTANTIATE_TEST_SUITE_P(Each, DesktopEndTest,
                         testing::Values(DesktopEnd{"EndSignal", [] { ::raise(SIGTERM); }},
                                         DesktopEnd{"QuitFromTheSessionManager",
                                                    [] {
                                                        QEvent quit(QEvent::Quit);
                                                        QCoreApplication::sendEvent(qApp, &quit);
                                                    }}),
                         [](const testing::TestParamInfo<DesktopEnd>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lt::test
