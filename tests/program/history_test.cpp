// The call history through the built program, on a real PPP-type link in a private
// network namespace: three calls closed by the line and one cut short by the end of the
// program, as linetick-calls lists them afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "settings/settings_store.h"
#include "tests/program/program.h"
#include "tests/support/ppp_link.h"

namespace {

using lt::SettingsStore;
using lt::test::Program;

// The cost in the last caption since the line last dropped; -1 when none came since.
int CostSinceLastDrop(const QString& log) {
    const qsizetype drop = log.lastIndexOf(QStringLiteral("caption: Linetick 1.0"));
    const QString since = drop < 0 ? log : log.mid(drop);
    int cost = -1;
    static const QRegularExpression caption(QStringLiteral("caption: Linetick (\\d+)p"));
    for (auto it = caption.globalMatch(since); it.hasNext();) cost = it.next().captured(1).toInt();
    return cost;
}

QString Calls(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(LINETICK_CALLS), args);
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class History : public testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
    }
};

TEST_F(History, ThreeClosedCallsAndOneCutShortByTheEndAreFourRows) {
    // About a penny a second, whatever the hour.
    lt::test::SeedNormalStart({{lt::keys::kWE, "60"},
                               {lt::keys::kWDP, "60"},
                               {lt::keys::kWDO, "60"},
                               {lt::keys::kTotal, "120"},
                               {lt::keys::kShowCost, "0"}});
    auto link = lt::test::PppLink::create("ppp0");
    ASSERT_TRUE(link);
    Program program;
    ASSERT_TRUE(lt::test::WaitForSetting("Options", "amion", "1", 15000))
        << program.log().toStdString();

    for (int call = 1; call <= 4; ++call) {
        SCOPED_TRACE(call);
        ASSERT_TRUE(link->up());
        ASSERT_TRUE(link->carrier(true));
        ASSERT_TRUE(
            lt::test::WaitUntil([&] { return CostSinceLastDrop(program.log()) >= 2; }, 15000))
            << program.log().toStdString();
        if (call == 4) break;
        ASSERT_TRUE(link->down());
        ASSERT_TRUE(lt::test::WaitUntil(
            [&] { return program.countInLog(QStringLiteral("session closed:")) == call; }, 5000))
            << program.log().toStdString();
    }
    // Ended as "Exit Linetick" ends it, with nobody there to see the report.
    program.signal(SIGTERM);
    ASSERT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();

    const QStringList lines = Calls({"--all", "--csv"}).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();  // a header, four, and ""
    const QStringList header = lines[0].split(',');
    const qsizetype ending = header.indexOf("ending");
    const qsizetype added = header.indexOf("added_pence");
    const qsizetype cost = header.indexOf("cost_pence");
    long long addedSum = 0;
    for (int i = 1; i <= 4; ++i) {
        const QStringList row = lines[i].split(',');
        ASSERT_EQ(row.size(), header.size()) << lines[i].toStdString();
        EXPECT_EQ(row[ending], i < 4 ? "closed" : "program ended") << lines[i].toStdString();
        EXPECT_GE(row[cost].toDouble(), 2) << lines[i].toStdString();
        if (i == 4) {
            EXPECT_EQ(row[added], "0") << "a call cut short is not added";
        }
        addedSum += row[added].toLongLong();
    }
    EXPECT_EQ(lines[5], "");
    // The total grew by exactly the three closed calls.
    EXPECT_EQ(SettingsStore::Get("Costs", "Total").toLongLong(), 120 + addedSum);

    const QString listed = Calls({"--all"});
    EXPECT_EQ(listed.count(QStringLiteral("not added (program ended)")), 1) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("4 calls, %1 p").arg(addedSum)))
        << listed.toStdString();
}

}  // namespace
