// The budget's notices through the built program, on a real PPP-type link in a private
// network namespace and a session bus of the test's own with a stand-in notification
// service: a call past a budget of two pence is one notice at 80 % and one at 100 %.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "settings/history_settings.h"
#include "settings/settings_store.h"
#include "tests/program/program.h"
#include "tests/support/notification_bus.h"
#include "tests/support/ppp_link.h"

namespace {

using lt::test::NotificationBus;
using lt::test::Program;

class BudgetNotices : public testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
        bus = NotificationBus::Start(NotificationBus::Service::Running, &why);
        if (!bus) GTEST_SKIP() << why;
    }

    std::unique_ptr<NotificationBus> bus;
};

TEST_F(BudgetNotices, ACallPastABudgetOfTwoPenceIsOneNoticeAt80AndOneAt100) {
    // About a penny a second, whatever the hour.
    lt::test::SeedNormalStart({{lt::keys::kWE, "60"},
                               {lt::keys::kWDP, "60"},
                               {lt::keys::kWDO, "60"},
                               {lt::keys::kShowCost, "0"}});
    lt::HistorySettings::Save(lt::history_keys::kBudgetPence, "2");
    auto link = lt::test::PppLink::create("ppp0");
    ASSERT_TRUE(link);
    Program program({"DBUS_SESSION_BUS_ADDRESS=" + bus->Address()});
    ASSERT_TRUE(lt::test::WaitForSetting("Options", "amion", "1", 15000))
        << program.log().toStdString();

    // Two calls, each well past the budget, the second in the same month.
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        ASSERT_TRUE(link->up());
        ASSERT_TRUE(link->carrier(true));
        ASSERT_TRUE(lt::test::WaitUntil(
            [&] { return program.countInLog(QStringLiteral("caption: Linetick 4p")) == call; },
            15000))
            << program.log().toStdString();
        ASSERT_TRUE(link->down());
        ASSERT_TRUE(lt::test::WaitUntil(
            [&] { return program.countInLog(QStringLiteral("session closed:")) == call; }, 5000))
            << program.log().toStdString();
    }
    program.signal(SIGTERM);
    ASSERT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();
    // Anything late would have come by the end of the program.
    bus->WaitForCalls(3, 500);

    const std::vector<NotificationBus::Notify> calls = bus->Calls();
    ASSERT_EQ(calls.size(), 2u) << program.log().toStdString();
    // What was spent by then hangs on the ticks: the minutes shown round some costs down.
    const char* bodies[] = {
        "This month's calls have cost 80 % of your budget of £0.02 (£0.0",
        "This month's calls have cost all of your budget of £0.02 (£0.0",
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].app, "Linetick");
        EXPECT_EQ(calls[i].icon, "linetick");
        EXPECT_EQ(calls[i].summary, "Linetick budget");
        EXPECT_TRUE(calls[i].body.startsWith(QString::fromUtf8(bodies[i])))
            << calls[i].body.toStdString();
    }
    EXPECT_TRUE(lt::HistorySettings::Get(lt::history_keys::kNotified).endsWith(":80,100"))
        << lt::HistorySettings::Get(lt::history_keys::kNotified).toStdString();
}

}  // namespace
