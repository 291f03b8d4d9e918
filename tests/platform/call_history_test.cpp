// The calls table: rows read back as they were recorded, found by the local time they
// ended in, summed, and committed with the total or not at all.
#include "platform/call_history.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/hive.h"
#include "platform/registry.h"
#include "settings/settings_store.h"
#include "tests/support/call_rows.h"
#include "tests/support/test_env.h"

namespace lt::history {
// Rows go in through CallStore and come back as whole lists, as the calls of a local day and as
// sums. Record fills in each row's id, so the expected rows are kept after recording and compared
// whole. File opens a second connection to the same hive, to damage it or to read it as another
// program would. The fixture starts each test with a total of 10 and closes the hive at its end.
// This printer stands in Call's own namespace because GoogleTest finds it there by argument
// lookup.
void PrintTo(const Call& c, std::ostream* os) {
    *os << "#" << c.id << " " << EndingName(c.ending) << " " << c.startUtc << "+" << c.startOffset
        << ".." << c.endUtc << "+" << c.endOffset << " " << c.seconds << "s " << c.minutes << "min "
        << c.callType << " rate " << c.rate.value_or("-") << " discount "
        << c.discount.value_or("-") << " cost " << c.cost << " added " << c.addedPence
        << (c.byHand ? " by hand" : "") << " cleared " << c.clearedPence;
}
}  // namespace lt::history

namespace {

using lt::SettingsStore;
using lt::history::Call;
using lt::history::CallStore;
using lt::history::Ending;
using lt::history::LocalSpan;
using lt::history::Totals;
using lt::test::Clearing;

// 2026-12-01 00:00:00 UTC; as a local count it is midnight of 1 December local time.
constexpr std::int64_t kDec1 = 1796083200;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

// A call of 75 seconds, 1.25 minutes, at one offset throughout. The cost is the caller's and is
// not worked out from the rate.
Call Closed(std::int64_t endUtc, int offset, double cost) {
    Call c;
    c.ending = Ending::Closed;
    c.startUtc = endUtc - 75;
    c.startOffset = offset;
    c.endUtc = endUtc;
    c.endOffset = offset;
    c.seconds = 75;
    c.minutes = 1.25;
    c.callType = "WeekDay-Peak";
    c.rate = "4";
    c.cost = cost;
    // The cast drops the fraction, so a cost of 5.9 adds 5 pence.
    c.addedPence = static_cast<std::int64_t>(cost);
    return c;
}

// Keeps its cost but adds nothing, which is how the totals tell it from a closed call.
Call Ended(std::int64_t endUtc, double cost) {
    Call c = Closed(endUtc, 0, cost);
    c.ending = Ending::ProgramEnded;
    c.addedPence = 0;
    return c;
}

std::vector<Call> AllRows() {
    std::vector<Call> rows;
    EXPECT_EQ(CallStore().All(&rows), ERROR_SUCCESS);
    return rows;
}

// A connection of the test's own to the hive file, as a tool or another program has.
class File {
  public:
    // The flags do not include creating the file, so a missing hive fails here instead of
    // appearing empty.
    explicit File(int flags = SQLITE_OPEN_READWRITE) {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open_v2(lt::test::HiveFile().c_str(), &raw, flags, nullptr), SQLITE_OK);
        // Taken over even after a failure, since SQLite usually hands back a handle then too and
        // it still has to be closed.
        db_.reset(raw);
    }
    // The File keeps ownership, so it must outlive a CallStore built on this handle.
    sqlite3* get() const { return db_.get(); }
    int Exec(const char* sql) { return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr); }

  private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

class CallHistory : public testing::Test {
  protected:
    CallHistory() { SettingsStore::Save(lt::keys::kTotal, "10"); }
    ~CallHistory() override { lt::CloseHive(); }
};

TEST_F(CallHistory, RowsReadBackAsTheyWereRecordedInTheOrderTheyEnded) {
    Call weekend = Closed(kDec1 + 2 * kHour, -5 * 3600, 0.91666666666667);
    weekend.callType = "Weekend-Off-Peak";
    weekend.rate = "1.5";
    weekend.discount = "10";
    weekend.byHand = true;
    Call odd = Ended(kDec1 + kHour, 3.5);
    odd.callType = "Wochenende-\xC3\xBC";  // any text the label held
    odd.rate = "a,b \"c\"";                // a rate that never parsed
    odd.startOffset = 3600;                // the clocks changed during the call
    Call none = Closed(kDec1 + 3 * kHour, 0, 0);
    none.rate.reset();  // the call type priced nothing
    const std::vector<Call> recorded{weekend, odd, Clearing(kDec1 + 4 * kHour, 1234), none};

    std::vector<Call> expected = recorded;
    std::int64_t lastId = 0;
    for (Call& c : expected) {
        // Record writes the new id into c, which is why the loop runs over the expected rows by
        // reference.
        ASSERT_EQ(CallStore().Record(&c), ERROR_SUCCESS);
        EXPECT_GT(c.id, lastId) << "ids follow the order of recording";
        lastId = c.id;
    }
    // In the order they ended, not the order they were recorded in.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Call& a, const Call& b) { return a.endUtc < b.endUtc; });
    // Recorded as weekend, odd, clearing, none, ending at 2, 1, 4 and 3 hours, so they must read
    // back as odd, weekend, none, clearing.
    EXPECT_EQ(AllRows(), expected);
}

// A row's local end is endUtc plus offset, and it must lie from kDec1 up to but not including
// kDec1 + kDay. Half an hour before kDec1 with an offset of 3600 gives kDec1 + 1800, which is
// inside; 35 hours after it with an offset of -12 hours gives 23 hours, also inside.
struct SpanCase {
    const char* why;
    std::int64_t endUtc;
    int offset;
    bool inDecember1;
};

TEST_F(CallHistory, ARowBelongsToTheLocalTimeItEndedIn) {
    const SpanCase cases[] = {
        {"local midnight, the first second of the day", kDec1, 0, true},
        {"the last second of the day before", kDec1 - 1, 0, false},
        {"the first second of the next day", kDec1 + kDay, 0, false},
        {"23:30 UTC is 00:30 an hour east", kDec1 - kHour / 2, 3600, true},
        {"23:30 UTC of 1 December is already 2 December an hour east", kDec1 + kDay - kHour / 2,
         3600, false},
        {"02:00 UTC of 2 December is 21:00 on 1 December five hours west", kDec1 + kDay + 2 * kHour,
         -5 * 3600, true},
        {"fourteen hours east, the furthest any zone goes", kDec1 - 14 * kHour, 14 * 3600, true},
        {"twelve hours west, the furthest back", kDec1 + kDay + 11 * kHour, -12 * 3600, true},
    };
    std::vector<Call> expected;
    Totals expectedTotals;
    for (const SpanCase& c : cases) {
        Call row = Closed(c.endUtc, c.offset, 4);
        ASSERT_EQ(CallStore().Record(&row), ERROR_SUCCESS) << c.why;
        if (c.inDecember1) {
            expected.push_back(row);
            ++expectedTotals.calls;
            // Each row costs 4, so the five rows inside the day make 20 pence.
            expectedTotals.addedPence += 4;
        }
    }
    // Ordered by the UTC end, not the local one. No two cases share an end, so a plain sort is
    // enough.
    std::sort(expected.begin(), expected.end(),
              [](const Call& a, const Call& b) { return a.endUtc < b.endUtc; });

    std::vector<Call> found;
    ASSERT_EQ(CallStore().EndingIn(LocalSpan{kDec1, kDec1 + kDay}, &found), ERROR_SUCCESS);
    EXPECT_EQ(found, expected);
    for (const SpanCase& c : cases) {
        // The lists already matched; this names the case that went wrong.
        const bool listed = std::any_of(found.begin(), found.end(), [&](const Call& f) {
            return f.endUtc == c.endUtc && f.endOffset == c.offset;
        });
        EXPECT_EQ(listed, c.inDecember1) << c.why;
    }
    Totals totals;
    ASSERT_EQ(CallStore().TotalsIn(LocalSpan{kDec1, kDec1 + kDay}, &totals), ERROR_SUCCESS);
    EXPECT_EQ(totals, expectedTotals);
}

TEST_F(CallHistory, TotalsCountWhatWasAddedApartFromWhatWasNot) {
    // Each row is copied out of the list, whose elements are const, because Record writes the id.
    for (Call c : {Closed(kDec1 + 10, 0, 5.9), Closed(kDec1 + 20, 0, 0.9), Ended(kDec1 + 30, 7.5),
                   Clearing(kDec1 + 40, 15), Closed(kDec1 + 50, 0, 12), Ended(kDec1 + 60, 0.5)})
        ASSERT_EQ(CallStore().Record(&c), ERROR_SUCCESS);
    Totals totals;
    ASSERT_EQ(CallStore().TotalsIn(LocalSpan{kDec1, kDec1 + kDay}, &totals), ERROR_SUCCESS);
    // 5 + 0 + 12 added; 7 + 0 whole pence reported and not added; the clearing apart.
    EXPECT_EQ(totals, (Totals{5, 17, 2, 7, 1}));
    // The same from the rows themselves.
    EXPECT_EQ(lt::history::TotalsOf(AllRows()), totals);
}

TEST_F(CallHistory, TheRowCommitsWithTheTotalOrNotAtAll) {
    // Together.
    Call first = Closed(kDec1, 0, 5);
    EXPECT_EQ(lt::RegRunInTransaction([&] {
                  SettingsStore::Save(lt::keys::kTotal, "15");
                  EXPECT_EQ(CallStore().Record(&first), ERROR_SUCCESS);
              }),
              ERROR_SUCCESS);
    EXPECT_EQ(SettingsStore::Get(lt::keys::kTotal), "15");
    EXPECT_EQ(AllRows(), std::vector<Call>{first});

    // The caller's own failure after the row: neither.
    EXPECT_THROW(lt::RegRunInTransaction([&] {
                     SettingsStore::Save(lt::keys::kTotal, "20");
                     Call row = Closed(kDec1 + 10, 0, 5);
                     CallStore().Record(&row);
                     throw std::runtime_error("caller's own failure");
                 }),
                 std::runtime_error);
    // The total of 20 was saved before the throw, so 15 shows it was undone along with the row.
    EXPECT_EQ(SettingsStore::Get(lt::keys::kTotal), "15");
    EXPECT_EQ(AllRows(), std::vector<Call>{first});

    // A row that cannot be written fails the total with it.
    ASSERT_EQ(File().Exec("DROP TABLE calls"), SQLITE_OK);
    Call lost = Closed(kDec1 + 20, 0, 5);
    // The body returns normally and its save worked, yet the transaction must report failure: a
    // failed Record dooms it even if the caller ignores the status.
    EXPECT_NE(lt::RegRunInTransaction([&] {
                  SettingsStore::Save(lt::keys::kTotal, "20");
                  EXPECT_NE(CallStore().Record(&lost), ERROR_SUCCESS);
              }),
              ERROR_SUCCESS);
    EXPECT_EQ(SettingsStore::Get(lt::keys::kTotal), "15");
}

TEST_F(CallHistory, AConnectionOfItsOwnIsOnlyRead) {
    Call row = Closed(kDec1, 0, 5);
    ASSERT_EQ(CallStore().Record(&row), ERROR_SUCCESS);
    lt::CloseHive();
    const File readOnly(SQLITE_OPEN_READONLY);
    const CallStore store(readOnly.get());
    std::vector<Call> rows;
    ASSERT_EQ(store.All(&rows), ERROR_SUCCESS);
    EXPECT_EQ(rows, std::vector<Call>{row});
    Call another = Closed(kDec1 + 10, 0, 5);
    // A store on a connection handed to it refuses to write with a status of its own.
    EXPECT_EQ(store.Record(&another), ERROR_ACCESS_DENIED);

    // A hive of the first layout has no calls, and that is no failure.
    lt::CloseHive();
    ASSERT_EQ(File().Exec("DROP TABLE calls; PRAGMA user_version=1"), SQLITE_OK);
    const File firstLayout(SQLITE_OPEN_READONLY);
    EXPECT_EQ(CallStore(firstLayout.get()).All(&rows), ERROR_SUCCESS);
    // rows still held the call read above, so this also shows that All empties its output when
    // there is no table.
    EXPECT_TRUE(rows.empty());
    Totals totals;
    EXPECT_EQ(CallStore(firstLayout.get()).TotalsIn(LocalSpan{kDec1, kDec1 + kDay}, &totals),
              ERROR_SUCCESS);
    EXPECT_EQ(totals, Totals{});
}

}  // namespace
