// The budget's notices from the meter: each threshold once in a month of the bill, the
// call counting now included, none without a budget, and none from a second copy.
#include <gtest/gtest.h>

#include <QLockFile>
#include <QStringList>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "meter/main_window.h"
#include "platform/clock.h"
#include "platform/hive.h"
#include "platform/instance_lock.h"
#include "platform/xdg_paths.h"
#include "settings/history_settings.h"
#include "settings/settings_store.h"
#include "tests/support/meter_fixture.h"
#include "tests/support/seed.h"
#include "tests/support/zone_setting.h"

namespace {

using lt::HistorySettings;
namespace history_keys = lt::history_keys;
namespace keys = lt::keys;

constexpr std::int64_t kMonday10 = 1797847200;  // 2026-12-21 10:00:00 UTC, GMT in London
constexpr std::int64_t kDay = 24 * 60 * 60;

// Time stands still unless a test moves it: At sets the clock, and Tick moves it on and fires the
// timer. The notices gather in the order shown, so the cases check their order as well as their
// number.
class BudgetNoticeTest : public lt::test::MeterFixture {
  protected:
    // The zone is a member, so it is set before this body runs and At can already work out local
    // times by London's rules.
    BudgetNoticeTest() : zone_("GMT0BST,M3.5.0/1,M10.5.0") {
        // A penny a second, whatever the day and the hour.
        lt::test::SeedNormalStart(
            {{keys::kWE, "60"}, {keys::kWDP, "60"}, {keys::kWDO, "60"}, {keys::kShowCost, "0"}});
        At(kMonday10);
        owner.seams.notice = [this](const QString& summary, const QString& body) {
            EXPECT_EQ(summary, "Linetick budget");
            notices << body;
        };
    }
    // The forms go first, while the hive is still open and while notices, which the notice seam
    // writes to, still exists; the owner is the base's and outlives this class's members.
    ~BudgetNoticeTest() override {
        owner.UnloadAll();
        lt::CloseHive();
    }

  public:
    // These helpers are public because the lambdas in kNoticeCases call them from outside the
    // class.
    void At(std::int64_t utc) { clock = lt::LocalAt(static_cast<std::time_t>(utc)); }
    // The program ended and started again.
    Form1& Restart() {
        // The hive stays open, so the calls and the record of notices carry over. Go on with the
        // form returned, not with the one from before.
        owner.UnloadAll();
        return Start();
    }
    // The clock counts n seconds, the time running on with it.
    void Tick(Form1& f, int n) {
        for (int i = 0; i < n; ++i) {
            // The time moves before the timer fires, so each tick sees the second it counts:
            // starting at 23:59:58, the second tick already falls in the new day.
            At(*clock.utc + 1);
            f.Timer1.Fire();
        }
    }
    // A call of so many seconds, closed by the line, the time running on with the clock:
    // about a penny a second, the minutes shown rounding some down (8 s cost 7 p).
    void Call(Form1& f, int seconds) {
        LineUp(f);
        Tick(f, seconds);
        LineDown(f);
    }

    QStringList notices;

  private:
    lt::test::ZoneSetting zone_;
};

// Takes the lock before the test body starts and keeps it until the body is over. It is a class
// apart because the last test needs the lock to be held by another first.
class HoldingTheLock : public BudgetNoticeTest {
  protected:
    lt::InstanceLock lock_;
};

struct NoticeCase {
    const char* name;
    const char* budget;
    std::function<void(BudgetNoticeTest& t, Form1& f)> run;
    QStringList expected;
    const char* notified;  // afterwards
};

void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

// The pound sign takes two bytes in UTF-8, so the amounts can't go through QLatin1String. One
// arg() call with three texts fills the places in a single pass, so the % in "80 %" is not
// mistaken for a place.
QString Share(const char* share, const char* budget, const char* soFar) {
    return QStringLiteral("This month's calls have cost %1 of your budget of %2 (%3 so far).")
        .arg(QLatin1String(share), QString::fromUtf8(budget), QString::fromUtf8(soFar));
}

class BudgetNotices : public HoldingTheLock, public testing::WithParamInterface<NoticeCase> {};

TEST_P(BudgetNotices, EachThresholdOnceAMonth) {
    const NoticeCase& c = GetParam();
    // Without the lock no notice would come, and NoBudgetNoNotice would pass for the wrong reason.
    ASSERT_TRUE(lock_.Held());
    HistorySettings::Save(history_keys::kBudgetPence, c.budget);
    Form1& f = Start();
    c.run(*this, f);
    EXPECT_EQ(notices.join('\n').toStdString(), c.expected.join('\n').toStdString());
    EXPECT_EQ(HistorySettings::Get(history_keys::kNotified), c.notified);
}

const NoticeCase kNoticeCases[] = {
    {"OneCallPastBothThenMoreCalls",
     "10",
     [](BudgetNoticeTest& t, Form1& f) {
         // 80 % of 10 pence is 8. Since 8 seconds cost 7 pence, the first notice comes a second
         // later, at £0.09. The second call passes no new threshold and so adds nothing.
         t.Call(f, 12);
         t.Call(f, 5);
     },
     {Share("80 %", "£0.10", "£0.09"), Share("all", "£0.10", "£0.10")},
     "2026-12:80,100"},
    {"TheMonthsCallsCountWithTheOneCountingNow",
     "10",
     [](BudgetNoticeTest& t, Form1& f) {
         t.Call(f, 7);
         // The line stays up, so 3 seconds of this call can reach £0.08 and £0.10 only on top of
         // the finished call's pence.
         t.LineUp(f);
         t.Tick(f, 3);
     },
     {Share("80 %", "£0.10", "£0.08"), Share("all", "£0.10", "£0.10")},
     "2026-12:80,100"},
    {"ANewMonthStartsAfresh",
     "10",
     [](BudgetNoticeTest& t, Form1& f) {
         t.Call(f, 12);
         // Fourteen days on is 4 January. The new month's sum starts from nothing, and 9 seconds
         // reach 80 % but not the whole, so the record ends as 2027-01:80.
         t.At(kMonday10 + 14 * kDay);
         t.Call(f, 9);
     },
     {Share("80 %", "£0.10", "£0.09"), Share("all", "£0.10", "£0.10"),
      Share("80 %", "£0.10", "£0.09")},
     "2027-01:80"},
    {"ACallOverTheMonthsEndCountsInTheNewMonthFromMidnight",
     "10",
     [](BudgetNoticeTest& t, Form1& f) {
         // This call ended in December and stays out of January's sum: the 80 % notice expected
         // below comes at £0.09, as it does for a single call.
         t.Call(f, 5);
         // From 23:59:58 on 31 December into the new year: past 80 % of December's budget
         // by 00:00:01, but in January by then.
         t.At(kMonday10 + 10 * kDay + 13 * 3600 + 59 * 60 + 58);
         t.Call(f, 12);
     },
     {Share("80 %", "£0.10", "£0.09"), Share("all", "£0.10", "£0.10")},
     "2027-01:80,100"},
    {"AStartInTheSameMonthAnnouncesNothingAgain",
     "10",
     [](BudgetNoticeTest& t, Form1& f) {
         t.Call(f, 12);
         t.Call(t.Restart(), 12);
     },
     {Share("80 %", "£0.10", "£0.09"), Share("all", "£0.10", "£0.10")},
     "2026-12:80,100"},
    {"NoBudgetNoNotice",
     "",
     [](BudgetNoticeTest& t, Form1& f) {
         t.Call(f, 300);
         t.At(kMonday10 + 14 * kDay);
         t.Call(f, 300);
     },
     {},
     ""},
    {"ABudgetSetDuringACallCountsFromTheNextTick",
     "",
     [](BudgetNoticeTest& t, Form1& f) {
         t.LineUp(f);
         t.Tick(f, 9);
         // 80 % of 20 pence is 16, which the last of the 7 further ticks reaches at 16 seconds.
         // The form runs on, so the new budget has to take effect without a restart.
         HistorySettings::Save(lt::history_keys::kBudgetPence, "20");
         t.Tick(f, 7);
     },
     {Share("80 %", "£0.20", "£0.16")},
     "2026-12:80"},
    {"ABudgetLoweredDuringACallCountsWhenTheCallIsAdded",
     "100",
     [](BudgetNoticeTest& t, Form1& f) {
         t.LineUp(f);
         t.Tick(f, 12);
         // Saved after the last tick, so closing the call has to make the check. Both thresholds
         // are then passed at once, 80 first, each with the full £0.12.
         HistorySettings::Save(lt::history_keys::kBudgetPence, "10");
         t.LineDown(f);
     },
     {Share("80 %", "£0.10", "£0.12"), Share("all", "£0.10", "£0.12")},
     "2026-12:80,100"},
    {"ABillingDayKeepsTheMonthRunning",
     "10",
     [](BudgetNoticeTest& t, Form1& f) {
         HistorySettings::Save(lt::history_keys::kBillingDay, "15");
         t.Call(f, 12);
         // 4 January is still in the month that began on 15 December.
         t.At(kMonday10 + 14 * kDay);
         t.Call(f, 12);
     },
     {Share("80 %", "£0.10", "£0.09"), Share("all", "£0.10", "£0.10")},
     "2026-12:80,100"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BudgetNotices, testing::ValuesIn(kNoticeCases),
                         [](const testing::TestParamInfo<NoticeCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold no blanks or punctuation.
                             return std::string(info.param.name);
                         });

TEST_F(BudgetNoticeTest, ACopyWithoutTheInstanceLockLeavesTheNoticesToTheCopyThatHasIt) {
    // Stands for the other copy, by locking the file that belongs to the same hive. It must come
    // before thisCopy, which would otherwise get the lock itself.
    QLockFile firstCopy(lt::InstanceLock::PathFor(lt::HivePath()));
    ASSERT_TRUE(firstCopy.tryLock(0));
    const lt::InstanceLock thisCopy;
    ASSERT_FALSE(thisCopy.Held());
    HistorySettings::Save(history_keys::kBudgetPence, "10");
    Form1& f = Start();
    Call(f, 12);
    EXPECT_EQ(notices, QStringList{});
    // The record must stay empty too: if this copy marked the thresholds as announced, the copy
    // with the lock would find them done and stay silent.
    EXPECT_EQ(HistorySettings::Get(history_keys::kNotified), "");
}

}  // namespace
