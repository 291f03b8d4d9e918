// Ending the built program with a signal during a call, on a real PPP-type link in a
// private network namespace: the same clean end as "Exit Linetick", with no one there.
#include <gtest/gtest.h>
#include <signal.h>

#include <QRegularExpression>

#include "settings/settings_store.h"
#include "tests/program/program.h"
#include "tests/support/ppp_link.h"

namespace {

using lt::SettingsStore;
using lt::test::Program;

// The cost in the last caption, and in the report of the session at the end.
int LastCaptionCost(const QString& log) {
    int cost = -1;
    QRegularExpression caption(QStringLiteral("caption: Linetick (\\d+)p"));
    for (auto it = caption.globalMatch(log); it.hasNext();) cost = it.next().captured(1).toInt();
    return cost;
}

class EndSignal : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        std::string why;
        if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
    }
};

TEST_P(EndSignal, DuringACallEndsCleanlyAndLogsTheCost) {
    lt::test::SeedNormalStart({{lt::keys::kWE, "60"},
                               {lt::keys::kWDP, "60"},
                               {lt::keys::kWDO, "60"},
                               {lt::keys::kTotal, "120"},
                               {lt::keys::kFC, "255"},
                               {lt::keys::kFBC, "65535"}});
    auto link = lt::test::PppLink::create("ppp0");
    ASSERT_TRUE(link);
    ASSERT_TRUE(link->up());
    ASSERT_TRUE(link->carrier(true));
    Program program;
    // About a penny a second.
    ASSERT_TRUE(lt::test::WaitUntil([&] { return LastCaptionCost(program.log()) >= 1; }, 15000))
        << program.log().toStdString();
    // The colours as the hive now holds them; the end must write the scheme back.
    SettingsStore::Save("Colours", "FC", "0");
    SettingsStore::Save("Colours", "FBC", "0");

    // The second one arrives while the first is being handled.
    program.signal(GetParam());
    program.signal(GetParam());

    EXPECT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();
    const QString log = program.log();
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "0");
    EXPECT_EQ(SettingsStore::Get("Colours", "FC"), "255");
    EXPECT_EQ(SettingsStore::Get("Colours", "FBC"), "65535");
    EXPECT_EQ(SettingsStore::Get("Costs", "Total"), "120");
    const QRegularExpression report(QStringLiteral(
        "linetick\\.meter: ending with a session still counting: \\d+ s, (\\d+) p, not added"));
    const QRegularExpressionMatch m = report.match(log);
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    EXPECT_GE(m.captured(1).toInt(), 1);
    EXPECT_EQ(m.captured(1).toInt(), LastCaptionCost(log)) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("ending with a session still counting")), 1);
    EXPECT_EQ(log.count(QStringLiteral("message box:")), 0) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Each, EndSignal, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
