// What the desktop asks of the program: an end signal, an end with nobody there to answer.
#include <csignal>

#include "platform/controls.h"
#include "platform/end_signals.h"
#include "shell/frm_tray_icon.h"
#include "shell/program_end.h"
#include "tests/shell/shell_fixture.h"

namespace lt::test {
namespace {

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
        EXPECT_FALSE(owner.find<frmTrayIcon>()->IconAdded);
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
    owner.unloadAll();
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
