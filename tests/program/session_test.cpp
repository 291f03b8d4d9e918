// The built program under a real XSMP session manager, on an X server of its own, during a
// call on a real PPP-type link: never restarted, and a logout ends it the clean way.
#include <X11/SM/SM.h>
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "settings/settings_store.h"
#include "tests/program/program.h"
#include "tests/program/session_manager.h"
#include "tests/program/x_display.h"
#include "tests/support/ppp_link.h"

namespace {

using lt::SettingsStore;
using lt::test::Program;
using Record = lt::test::SessionManager::Record;

// Runs the program as an X session client and checks how it answers the session manager. The
// fixture builds the surroundings in order: network, display, manager, seeded settings, then a
// link with carrier. StartInCall launches the program last, because its environment carries the
// display name and the manager's address. The tests send requests through the manager and judge
// the outcome from its record, the program's exit and log, and the stored settings.
class Session : public testing::Test {
  protected:
    // A machine that cannot give a private network or an X display skips the test, while a manager
    // or link that fails to start fails it.
    void SetUp() override {
        std::string why;
        if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
        if (!display.Start(false, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(manager.Start(&why)) << why;
        // The seeded total of 120 is the value both tests expect to read back after the program
        // has ended.
        lt::test::SeedNormalStart({{lt::keys::kWE, "60"},
                                   {lt::keys::kWDP, "60"},
                                   {lt::keys::kWDO, "60"},
                                   {lt::keys::kTotal, "120"}});
        link = lt::test::PppLink::create("ppp0");
        ASSERT_TRUE(link);
        ASSERT_TRUE(link->up());
        ASSERT_TRUE(link->carrier(true));
    }

    // The program on the display, registered with the manager, a call of a penny or more
    // under way.
    std::unique_ptr<Program> StartInCall() {
        auto program = std::make_unique<Program>(
            QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name(),
                        "SESSION_MANAGER=" + manager.Address(), "DBUS_SESSION_BUS_ADDRESS"});
        // These are EXPECT checks because the ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_TRUE(manager.WaitFor([](const Record& r) { return r.registered == 1; }, 15000))
            << program->log().toStdString();
        EXPECT_TRUE(program->waitForLog("caption: Linetick 1p", 15000))
            << program->log().toStdString();
        return program;
    }

    // Members are destroyed in reverse order, so the link goes first and the display last. The
    // program is a local of the test body and is gone before any of them.
    lt::test::XDisplay display;
    lt::test::SessionManager manager;
    std::optional<lt::test::PppLink> link;
};

TEST_F(Session, ALogoutEndsTheProgramCleanlyAndNeverAsksForARestart) {
    auto program = StartInCall();
    manager.SaveYourself(SmSaveBoth, true);

    // The answer arrives from another process, so the record is read only after this wait has seen
    // it.
    ASSERT_TRUE(manager.WaitFor([](const Record& r) { return r.saveDone == 1; }, 10000))
        << program->log().toStdString();
    EXPECT_EQ(program->waitForExit(10000), 0) << program->log().toStdString();
    const Record r = manager.Now();
    EXPECT_TRUE(r.lastSaveOk);
    // The hint is an optional: a client that set none leaves it empty, which compares unequal and
    // fails here too.
    EXPECT_EQ(r.restartHint, SmRestartNever);
    EXPECT_EQ(r.interactRequests, 0) << "nothing to ask the user";
    EXPECT_EQ(r.cancels, 0);
    const QString log = program->log();
    // The marker reads 1 while the program runs, as the checkpoint test shows, so 0 means the
    // shutdown steps were carried out.
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "0");
    EXPECT_EQ(SettingsStore::Get("Costs", "Total"), "120");
    // The pence must start with a digit from 1 to 9: "12 s, 3 p" matches and "12 s, 0 p" does not.
    EXPECT_TRUE(log.contains(QRegularExpression(
        "linetick\\.meter: ending with a session still counting: \\d+ s, [1-9]\\d* p")))
        << log.toStdString();
    EXPECT_EQ(log.count("message box:"), 0) << log.toStdString();
}

TEST_F(Session, ACheckpointKeepsTheProgramRunningAndADieEndsItCleanly) {
    auto program = StartInCall();
    manager.SaveYourself(SmSaveLocal, false);

    ASSERT_TRUE(manager.WaitFor([](const Record& r) { return r.saveDone == 1; }, 10000))
        << program->log().toStdString();
    EXPECT_EQ(manager.Now().restartHint, SmRestartNever);
    // A result of -1 means the program was still running when the time was up, here a full second
    // after it answered the save.
    EXPECT_EQ(program->waitForExit(1000), -1) << program->log().toStdString();
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "1");

    manager.Die();
    EXPECT_EQ(program->waitForExit(10000), 0) << program->log().toStdString();
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "0");
    EXPECT_EQ(SettingsStore::Get("Costs", "Total"), "120");
    EXPECT_EQ(program->log().count("message box:"), 0) << program->log().toStdString();
}

}  // namespace
