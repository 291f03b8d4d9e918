// A whole dial-up session through the built program, on a real PPP-type link in a
// private network namespace.
#include <gtest/gtest.h>
#include <signal.h>

#include <QRegularExpression>
#include <memory>
#include <string>

#include "settings/number_text.h"
#include "settings/settings_store.h"
#include "tests/program/program.h"
#include "tests/support/hive_faults.h"
#include "tests/support/ppp_link.h"

namespace {

using lt::SettingsStore;
using lt::test::Program;

class Meter : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        std::string why;
        if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
    }
};

TEST_P(Meter, ADroppedLineIsTotalledAndReported) {
    const QString showCost = GetParam();
    lt::test::SeedNormalStart({{lt::keys::kWE, "4"},
                               {lt::keys::kWDP, "4"},
                               {lt::keys::kWDO, "4"},
                               {lt::keys::kTotal, "120"},
                               {lt::keys::kShowCost, showCost}});
    auto link = lt::test::PppLink::create("ppp0");
    ASSERT_TRUE(link);
    Program program;
    ASSERT_TRUE(lt::test::WaitForSetting("Options", "amion", "1", 15000))
        << program.log().toStdString();
    lt::test::Sleep(500);

    ASSERT_TRUE(link->up());
    ASSERT_TRUE(link->carrier(true));
    lt::test::Sleep(16000);
    ASSERT_TRUE(link->down());

    EXPECT_TRUE(lt::test::WaitForSetting("Costs", "Total", "121", 1000))
        << "total " << SettingsStore::Get("Costs", "Total").toStdString() << "\n"
        << program.log().toStdString();
    lt::test::Sleep(300);
    const bool told = program.log().contains("The last session cost 1 p");
    EXPECT_EQ(told, showCost == "1") << program.log().toStdString();
    EXPECT_TRUE(program.log().contains("caption: Linetick 1.0")) << program.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(ShowCost, Meter, testing::Values("1", "0"));

// Calls at 6000 p a minute: every second of a call moves the caption by about a pound
// (far more than any rounding of the minutes can take back), so the log holds one
// "caption: Linetick Np" line per tick of the clock.
class Calls : public testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
        link = lt::test::PppLink::create("ppp0", true, &why);
        if (!link) GTEST_SKIP() << "no PPP-type link: " << why;
    }

    void Start(const QString& showCost) {
        lt::test::SeedNormalStart({{lt::keys::kWE, "6000"},
                                   {lt::keys::kWDP, "6000"},
                                   {lt::keys::kWDO, "6000"},
                                   {lt::keys::kTotal, "120"},
                                   {lt::keys::kShowCost, showCost}});
        program = std::make_unique<Program>();
        ASSERT_TRUE(lt::test::WaitForSetting("Options", "amion", "1", 15000)) << Log();
    }

    std::string Log() { return program->log().toStdString(); }

    // The clock's ticks logged from the given place in the log on.
    int TicksSince(qsizetype from) { return TicksOf(*program, from); }
    static int TicksOf(Program& copy, qsizetype from) {
        static const QRegularExpression tick(QStringLiteral("caption: Linetick [0-9.,e+-]+p\\n"));
        return static_cast<int>(copy.log().mid(from).count(tick));
    }

    // Each session closed so far, in order: its seconds and its whole pence.
    struct Session {
        int seconds;
        long long pence;
    };
    std::vector<Session> Sessions() { return SessionsOf(*program); }
    static std::vector<Session> SessionsOf(Program& copy) {
        static const QRegularExpression closed(
            QStringLiteral("session closed: ([0-9]+) s, ([0-9]+) p"));
        std::vector<Session> sessions;
        for (auto it = closed.globalMatch(copy.log()); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            sessions.push_back({m.captured(1).toInt(), m.captured(2).toLongLong()});
        }
        return sessions;
    }

    // Waits until the log holds at least n clock ticks from the given place on.
    bool WaitForTicks(qsizetype from, int n) { return WaitForTicksOf(*program, from, n); }
    static bool WaitForTicksOf(Program& copy, qsizetype from, int n) {
        for (int waited = 0; TicksOf(copy, from) < n; waited += 50) {
            if (waited > 20000) return false;
            lt::test::Sleep(50);
        }
        return true;
    }

    std::optional<lt::test::PppLink> link;
    std::unique_ptr<Program> program;
};

TEST_F(Calls, ACallDroppedWhileTheHiveIsHeldReachesTheTotalOnceAndTheClockGoesOn) {
    std::string why;
    const auto holder = lt::test::FaultyHive::Prepare(lt::test::HiveFault::kHeld, &why);
    if (!holder) GTEST_SKIP() << why;
    Start("0");

    qsizetype mark = program->log().size();
    ASSERT_TRUE(link->up() && link->carrier(true));
    ASSERT_TRUE(WaitForTicks(mark, 2)) << Log();  // at least 2 p

    // Another program holds the hive for 8 s; the line drops and comes up again inside it.
    ASSERT_TRUE(holder->Start(&why)) << why;
    ASSERT_TRUE(link->down());
    ASSERT_TRUE(program->waitForLog("not added to the total yet", 5000)) << Log();
    EXPECT_EQ(SettingsStore::Get("Costs", "Total"), "120");
    mark = program->log().size();
    ASSERT_TRUE(link->up());
    lt::test::Sleep(7000);
    const int ticksWhileHeld = TicksSince(mark);
    holder->Clear();

    // The owed call is added once the hold ends; the clock counted the second call
    // throughout the hold, not only between long waits for the hive.
    const std::vector<Session> first = Sessions();
    ASSERT_EQ(first.size(), 1u) << Log();
    EXPECT_GE(first[0].pence, 1);
    EXPECT_TRUE(
        lt::test::WaitForSetting("Costs", "Total", QString::number(120 + first[0].pence), 10000))
        << "total " << SettingsStore::Get("Costs", "Total").toStdString() << "\n"
        << Log();
    EXPECT_GE(ticksWhileHeld, 3) << Log();

    ASSERT_TRUE(link->down());
    for (int waited = 0; Sessions().size() < 2 && waited < 5000; waited += 50) lt::test::Sleep(50);
    const std::vector<Session> both = Sessions();
    ASSERT_EQ(both.size(), 2u) << Log();
    const QString total = QString::number(120 + both[0].pence + both[1].pence);
    EXPECT_TRUE(lt::test::WaitForSetting("Costs", "Total", total, 5000))
        << "total " << SettingsStore::Get("Costs", "Total").toStdString() << "\n"
        << Log();
    lt::test::Sleep(1500);  // a retry or two later: nothing is added twice
    EXPECT_EQ(SettingsStore::Get("Costs", "Total"), total);
}

TEST_F(Calls, ASecondCallMadeWhileTheCostMessageIsOpenIsMeteredFromItsStart) {
    Start("1");
    qsizetype mark = program->log().size();
    ASSERT_TRUE(link->up() && link->carrier(true));
    ASSERT_TRUE(WaitForTicks(mark, 2)) << Log();
    ASSERT_TRUE(link->down());
    // Nobody presses OK: the box stays open for the rest of the test.
    ASSERT_TRUE(program->waitForLog("message box: The last session cost", 5000)) << Log();

    mark = program->log().size();
    ASSERT_TRUE(link->up());
    ASSERT_TRUE(WaitForTicks(mark, 3)) << Log();
    ASSERT_TRUE(link->down());
    ASSERT_TRUE(program->waitForLog("message waits for the open one", 5000)) << Log();

    const std::vector<Session> calls = Sessions();
    ASSERT_EQ(calls.size(), 2u) << Log();
    // Every tick of the second call's clock counted, from its first second.
    EXPECT_EQ(calls[1].seconds, TicksSince(mark)) << Log();
    EXPECT_GE(calls[1].seconds, 3) << Log();
    EXPECT_TRUE(lt::test::WaitForSetting(
        "Costs", "Total", QString::number(120 + calls[0].pence + calls[1].pence), 5000))
        << "total " << SettingsStore::Get("Costs", "Total").toStdString() << "\n"
        << Log();
    EXPECT_EQ(program->countInLog("message box: The last session cost"), 1) << Log();
}

TEST_F(Calls, TwoCopiesAddEachCallOnceAndTheSecondBillsOnceTheFirstHasEnded) {
    Start("0");
    ASSERT_TRUE(program->waitForLog("holding the instance lock", 5000)) << Log();
    Program second;
    ASSERT_TRUE(second.waitForLog("may already running", 15000)) << second.log().toStdString();
    const auto both = [&] {
        return Log() + "\n--- second copy ---\n" + second.log().toStdString();
    };

    ASSERT_TRUE(link->carrier(true));
    for (std::size_t call = 1; call <= 5; ++call) {
        SCOPED_TRACE(call);
        const qsizetype mark = program->log().size();
        const qsizetype secondMark = second.log().size();
        ASSERT_TRUE(link->up());
        ASSERT_TRUE(WaitForTicks(mark, 1) && WaitForTicksOf(second, secondMark, 1)) << both();
        ASSERT_TRUE(link->down());
        ASSERT_TRUE(lt::test::WaitUntil(
            [&] { return Sessions().size() == call && SessionsOf(second).size() == call; }, 5000))
            << both();
    }
    long long pence = 0;
    for (const Session& s : Sessions()) pence += s.pence;
    ASSERT_GE(pence, 5);
    EXPECT_TRUE(lt::test::WaitForSetting("Costs", "Total", QString::number(120 + pence), 5000))
        << "total " << SettingsStore::Get("Costs", "Total").toStdString() << "\n"
        << both();
    EXPECT_EQ(second.countInLog("p left to it, not added here"), 5) << both();

    // Once the first copy has ended, the second one's calls reach the bill.
    program->signal(SIGTERM);
    ASSERT_EQ(program->waitForExit(10000), 0) << both();
    const qsizetype mark = second.log().size();
    ASSERT_TRUE(link->up());
    ASSERT_TRUE(WaitForTicksOf(second, mark, 1)) << both();
    ASSERT_TRUE(link->down());
    ASSERT_TRUE(lt::test::WaitUntil([&] { return SessionsOf(second).size() == 6; }, 5000))
        << both();
    const long long last = SessionsOf(second).back().pence;
    EXPECT_TRUE(
        lt::test::WaitForSetting("Costs", "Total", QString::number(120 + pence + last), 5000))
        << "total " << SettingsStore::Get("Costs", "Total").toStdString() << "\n"
        << both();
    EXPECT_TRUE(second.log().mid(mark).contains("the other copy has ended")) << both();
}

}  // namespace
