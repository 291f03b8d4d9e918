// The main window's calls in the history: each ending of a session, and each clearing,
// as a row beside the total it changed; only the copy holding the instance lock writes.
#include <gtest/gtest.h>

#include <QLockFile>
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "history/billing_month.h"
#include "history/call_export.h"
#include "meter/main_window.h"
#include "platform/call_history.h"
#include "platform/clock.h"
#include "platform/hive.h"
#include "platform/instance_lock.h"
#include "platform/xdg_paths.h"
#include "settings/number_text.h"
#include "settings/settings_store.h"
#include "tests/support/call_rows.h"
#include "tests/support/german_locale.h"
#include "tests/support/meter_fixture.h"
#include "tests/support/seed.h"
#include "tests/support/zone_setting.h"

namespace lt::history {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in Call's own
// namespace. An absent rate or discount prints as "-". The parentheses around the by-hand choice
// are needed because << binds tighter than ?:.
void PrintTo(const Call& c, std::ostream* os) {
    *os << EndingName(c.ending) << " " << c.startUtc << "+" << c.startOffset << ".." << c.endUtc
        << "+" << c.endOffset << " " << c.seconds << "s " << c.minutes << "min " << c.callType
        << " rate " << c.rate.value_or("-") << " discount " << c.discount.value_or("-") << " cost "
        << c.cost << " added " << c.addedPence << (c.byHand ? " by hand" : "") << " cleared "
        << c.clearedPence;
}
}  // namespace lt::history

namespace {

using lt::SettingsStore;
using lt::history::Call;
using lt::history::Ending;
using lt::test::Clearing;
namespace keys = lt::keys;

constexpr std::int64_t kMonday10 = 1797847200;  // 2026-12-21 10:00:00 UTC, GMT in London

// Zone, clock and stored total are fixed here, so a row can be compared field by field, times and
// offsets included. At, NowUtc and Tick are public because the captureless lambdas of the case
// table call them through a fixture reference.
class RecordingTest : public lt::test::MeterFixture {
  protected:
    // The zone is set in the initialiser list so that it is in force before At turns a UTC second
    // into local time. Summer time runs from the last Sunday in March at 01:00 GMT to the last
    // Sunday in October.
    RecordingTest() : zone_("GMT0BST,M3.5.0/1,M10.5.0") {
        lt::test::SeedNormalStart({{keys::kTotal, "100"}});
        At(kMonday10);
    }
    ~RecordingTest() override {
        // Windows go before the hive, because their shutdown still writes settings. zone_ is
        // destroyed after this body, so that shutdown still sees the London rule.
        owner.UnloadAll();
        lt::CloseHive();
    }

  public:
    // What a case of a table does to the program.
    void At(std::int64_t utc) { clock = lt::LocalAt(static_cast<std::time_t>(utc)); }
    std::int64_t NowUtc() const { return *clock.utc; }

    // The clock counts n seconds, the time running on with it.
    void Tick(Form1& f, int n) {
        for (int i = 0; i < n; ++i) {
            // The second passes before the timer fires, so after n ticks the clock reads start +
            // n: 75 ticks from t0 end a call at t0 + 75, the endUtc that Session computes.
            At(NowUtc() + 1);
            f.Timer1.Fire();
        }
    }

  protected:
    // The rows recorded after the row with the id after, in the order they ended, without
    // the ids they were given.
    static std::vector<Call> RowsAfter(std::int64_t after) {
        std::vector<Call> all;
        EXPECT_EQ(lt::history::CallStore().All(&all), ERROR_SUCCESS);
        std::vector<Call> rows;
        for (Call& r : all) {
            // The mark comes from LastId. Zeroing the id lets a row equal an expected Call that
            // was built without one.
            if (r.id <= after) continue;
            r.id = 0;
            rows.push_back(r);
        }
        return rows;
    }
    static std::int64_t LastId() {
        std::vector<Call> all;
        EXPECT_EQ(lt::history::CallStore().All(&all), ERROR_SUCCESS);
        // An empty history gives 0. Taking the maximum keeps the mark right whatever order the
        // store lists its rows in.
        std::int64_t last = 0;
        for (const Call& r : all) last = std::max(last, r.id);
        return last;
    }

  private:
    lt::test::ZoneSetting zone_;
};

// A session's row as the main window's fields give it, from its start to now.
Call Session(Ending ending, std::int64_t start, std::int64_t seconds, double minutes, double cost,
             std::int64_t added) {
    // Discount, offsets, byHand and clearedPence keep Call's defaults; a case that differs sets
    // them on its own copy.
    Call c;
    c.ending = ending;
    c.startUtc = start;
    c.endUtc = start + seconds;
    c.seconds = seconds;
    c.minutes = minutes;
    c.callType = "WeekDay-Peak";
    c.rate = "4";
    c.cost = cost;
    c.addedPence = added;
    return c;
}

// The lock is taken after the base constructor and destroyed before ~RecordingTest unloads the
// windows. A test that expects a row from the program's end must therefore end it in its own body.
class HoldingTheLock : public RecordingTest {
  protected:
    lt::InstanceLock lock_;
};

// run is a plain function pointer, so its lambdas can't capture; whatever they need comes through
// t and f.
struct EndingCase {
    const char* name;
    void (*run)(HoldingTheLock& t, Form1& f);
    std::vector<Call> rows;
    const char* total;  // was "100"
};

TEST_F(HoldingTheLock, EachEndingIsARowBesideTheTotalItChanged) {
    ASSERT_TRUE(lock_.Held());
    const std::int64_t t0 = kMonday10;
    // 16 s at 4p is 1.07p, taken as 1p; less 10% of the previous tick's 1p that leaves 0.9. Its
    // whole pence are 0, so the row carries a cost while the total stays at 100.
    Call discounted = Session(Ending::Closed, t0, 16, 0.266666666666667, 0.9, 0);
    discounted.discount = "10";
    Call byHand = Session(Ending::Closed, t0, 30, 0.5, 2, 2);
    byHand.byHand = true;
    // One row covers both parts: 30 s by hand and 45 s on the line make 75 s from the same start,
    // and the by-hand mark stays.
    Call handThenLine = Session(Ending::Closed, t0, 75, 1.25, 5, 5);
    handThenLine.byHand = true;
    // A closed session adds its whole pence. One cut off by the program's end keeps its cost of 6
    // in the row but adds 0. Clearing during a call records the old total of 100 and leaves the
    // session running, so its full 75 s later bring the total from 0 to 5.
    const EndingCase cases[] = {
        {"closed by the watcher",
         [](HoldingTheLock& t, Form1& f) {
             t.LineUp(f);
             t.Tick(f, 75);
             t.LineDown(f);
         },
         {Session(Ending::Closed, t0, 75, 1.25, 5, 5)},
         "105"},
        {"closed with the discount, under a penny",
         [](HoldingTheLock& t, Form1& f) {
             SettingsStore::Save(keys::kPercent, "1");
             SettingsStore::Save(keys::kPercentDis, "10");
             t.LineUp(f);
             t.Tick(f, 16);
             t.LineDown(f);
         },
         {discounted},
         "100"},
        {"closed after override",
         [](HoldingTheLock& t, Form1& f) {
             f.Command1_Click();
             t.Tick(f, 30);
             f.Command1_Click();
             f.Timer2.Fire();
         },
         {byHand},
         "102"},
        {"counted by hand, then the line came up and went down",
         [](HoldingTheLock& t, Form1& f) {
             f.Command1_Click();
             t.Tick(f, 30);
             f.Command1_Click();
             t.LineUp(f);
             t.Tick(f, 45);
             t.LineDown(f);
         },
         {handThenLine},
         "105"},
        {"program ended",
         [](HoldingTheLock& t, Form1& f) {
             t.LineUp(f);
             t.Tick(f, 90);
             f.ShutdownUnattended();
         },
         {Session(Ending::ProgramEnded, t0, 90, 1.5, 6, 0)},
         "100"},
        {"program ended from the window",
         [](HoldingTheLock& t, Form1& f) {
             t.LineUp(f);
             t.Tick(f, 90);
             int cancel = 0;
             f.Form_Unload(cancel);
         },
         {Session(Ending::ProgramEnded, t0, 90, 1.5, 6, 0)},
         "100"},
        {"CLEAR", [](HoldingTheLock&, Form1& f) { f.Label24_Click(); }, {Clearing(t0, 100)}, "0"},
        {"CLEAR during a call, then the call closed",
         [](HoldingTheLock& t, Form1& f) {
             t.LineUp(f);
             t.Tick(f, 30);
             f.Label24_Click();
             t.Tick(f, 45);
             t.LineDown(f);
         },
         {Clearing(t0 + 30, 100), Session(Ending::Closed, t0, 75, 1.25, 5, 5)},
         "5"},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one hive. The second one switches the discount on, and those after it
        // rely on this seed to have it off again and the total back at 100.
        lt::test::SeedNormalStart({{keys::kTotal, "100"}});
        const std::int64_t before = LastId();
        At(t0);
        Form1& f = Start();
        c.run(*this, f);
        owner.UnloadAll();  // a second shutdown adds nothing
        EXPECT_EQ(RowsAfter(before), c.rows);
        EXPECT_EQ(SettingsStore::Get(keys::kTotal), c.total);
    }
}

struct TimeCase {
    const char* why;
    std::int64_t startUtc;
    int seconds;
    int startOffset, endOffset;
    lt::history::Month month;  // with billing day 1
};

TEST_F(HoldingTheLock, ACallKeepsTheOffsetOfItsStartAndEndAndCountsInTheMonthItEnded) {
    // The second call starts at 00:50 GMT on 28 March 2027 and ends at 01:10 UTC, which the wall
    // clock shows as 02:10. Its length must stay 1200 s, not the 4800 s between the two wall
    // times.
    const TimeCase cases[] = {
        {"over midnight at the end of January", 1801439940, 120, 0, 0, {2027, 2}},
        {"over the change to summer time", 1806195000, 1200, 0, 3600, {2027, 3}},
        // 23:59 BST on 31 May is 22:59 UTC: the call ends in June here and in May in UTC.
        {"over midnight at the end of May in summer time", 1780268340, 120, 3600, 3600, {2026, 6}},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.why);
        const std::int64_t before = LastId();
        // The month it ends in and the one before, as they stand.
        const auto callsIn = [&c] {
            // Asks for two months ending with c.month, oldest first, so index 0 is the month
            // before and index 1 the one the call ends in.
            std::vector<lt::history::MonthFigures> figures;
            EXPECT_EQ(lt::history::FiguresOf(lt::history::CallStore(), c.month, 2, 1, &figures),
                      ERROR_SUCCESS);
            return std::pair{figures.at(0).totals.calls, figures.at(1).totals.calls};
        };
        // Counts are compared with this baseline because the history keeps the rows of earlier
        // cases.
        const auto [previousBefore, endedInBefore] = callsIn();
        At(c.startUtc);
        Form1& f = Start();
        LineUp(f);
        Tick(f, c.seconds);
        LineDown(f);
        // Unloading before the rows are read lets the size check below also catch a second row
        // written at shutdown.
        owner.UnloadAll();

        const std::vector<Call> rows = RowsAfter(before);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].startUtc, c.startUtc);
        EXPECT_EQ(rows[0].endUtc, c.startUtc + c.seconds);
        EXPECT_EQ(rows[0].startOffset, c.startOffset);
        EXPECT_EQ(rows[0].endOffset, c.endOffset);
        EXPECT_EQ(rows[0].seconds, c.seconds);
        EXPECT_EQ(lt::history::MonthOf(rows[0].EndLocal(), 1), c.month);
        // Counted in the month it ended in, never in the one before.
        const auto [previousAfter, endedInAfter] = callsIn();
        EXPECT_EQ(previousAfter, previousBefore);
        EXPECT_EQ(endedInAfter, endedInBefore + 1);
    }
}

TEST_F(HoldingTheLock, NumbersShownWithADecimalCommaAreKeptWithAFullStop) {
    const lt::test::GermanLocale german;
    // As Bill Options stores a rate typed under a German locale.
    lt::test::SeedNormalStart(
        {{keys::kWDP, "1,5"}, {keys::kPercent, "1"}, {keys::kPercentDis, "12,5"}});
    Form1& f = Start();
    LineUp(f);
    Tick(f, 61);
    // Both texts are copied while the call runs, because closing it resets the labels to 0.
    const QString minutes = f.Label13->text();
    const QString cost = f.Label15->text();
    ASSERT_EQ(minutes, "1,01666666666667");
    ASSERT_TRUE(cost.contains(',')) << cost.toStdString();
    LineDown(f);

    const std::vector<Call> rows = RowsAfter(0);
    ASSERT_EQ(rows.size(), 1u);
    const std::string row = lt::history::CsvRow(rows[0]);
    // Text that can't be parsed becomes -1 and stops the test at the next line. From 0 upwards the
    // cast to int below drops the fraction, which gives the whole pence added.
    const double pence = lt::Parse(cost).value_or(-1);
    ASSERT_GE(pence, 0);
    // Every decimal comma became a full stop; the separators stayed commas.
    EXPECT_EQ(row,
              "closed,2026-12-21T10:00:00+00:00,2026-12-21T10:01:01+00:00,61,"
              "1.01666666666667,WeekDay-Peak,1.5,12.5," +
                  QString(cost).replace(',', '.').toStdString() + "," +
                  std::to_string(static_cast<int>(pence)) + ",false,\r\n");
}

TEST_F(RecordingTest, ACopyWithoutTheInstanceLockLeavesTheHistoryAlone) {
    // Holding the lock file of this hive plays the part of a first copy, so the InstanceLock made
    // next fails to get it.
    QLockFile firstCopy(lt::InstanceLock::PathFor(lt::HivePath()));
    ASSERT_TRUE(firstCopy.tryLock(0));
    const lt::InstanceLock thisCopy;
    ASSERT_FALSE(thisCopy.Held());
    // Three endings follow that would leave a row if the lock were held: a closed call, a
    // clearing, and a call cut off by the unload.
    Form1& f = Start();
    LineUp(f);
    Tick(f, 75);
    LineDown(f);
    f.Label24_Click();
    LineUp(f);
    Tick(f, 30);
    owner.UnloadAll();
    EXPECT_EQ(RowsAfter(0), std::vector<Call>{});
}

}  // namespace
