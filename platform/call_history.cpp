// The calls table: writing a row in the hive's transaction, and reading rows by their end.
#include "platform/call_history.h"

#include <array>
#include <utility>

#include "platform/hive.h"
#include "platform/hive_sql.h"

namespace lt::history {
namespace {

using hive::Statement;
using hive::StmtPtr;

// The names as rows store them. EndingName and EndingNamed both search this table, so the two
// directions agree, but TotalsIn spells the same three texts out in its SQL. A changed name has to
// change there too, and rows already written keep the old one.
constexpr std::array<std::pair<Ending, std::string_view>, 3> kEndingNames{{
    {Ending::Closed, "closed"},
    {Ending::ProgramEnded, "program ended"},
    {Ending::Clear, "CLEAR"},
}};

// ReadRows takes these columns by position, id at 0 up to cleared_pence at 14. A column added
// anywhere but at the end shifts every number after it.
constexpr const char* kColumns =
    "id, ending, start_utc, start_offset, end_utc, end_offset, seconds, minutes, call_type, "
    "rate, discount, cost, added_pence, by_hand, cleared_pence";

// No offset of a real zone is a day or more, so a day either side of a span in UTC
// holds every row that ends in it in local time; the index narrows to that first.
constexpr const char* kInSpan =
    "end_utc >= ?1 - 86400 AND end_utc < ?2 + 86400 "
    "AND end_utc + end_offset >= ?1 AND end_utc + end_offset < ?2";

// A statement of its own, finalized when it goes.
struct Prepared {
    // When preparing fails, SQLite leaves raw null, so stmt holds nothing to finalize and rc keeps
    // the reason.
    Prepared(sqlite3* db, const std::string& sql) {
        sqlite3_stmt* raw = nullptr;
        rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
        stmt.reset(raw);
    }
    // The Statement gets only the raw pointer, so this Prepared has to outlive it. The prepare
    // result goes along with it.
    Statement Use() const { return Statement(stmt.get(), rc); }

    StmtPtr stmt;
    int rc = SQLITE_OK;
};

// Finding no table is an answer, not an error: the result is then SQLITE_OK with has false. Any
// other code from the step is passed on, also with has false.
int HasTable(sqlite3* db, bool* has) {
    const Prepared q(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'calls'");
    Statement s = q.Use();
    const int rc = s.Step();
    *has = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Keeps a null column apart from an empty text: null gives no value, an empty text gives a value
// that is empty.
std::optional<std::string> OptionalText(const Statement& s, int column) {
    if (s.NullAt(column)) return std::nullopt;
    return s.TextAt(column);
}

// Steps through the rows of a query of kColumns; a row of an ending this build does not
// know is passed over.
int ReadRows(Statement& s, std::vector<Call>* calls) {
    // Rows are appended as they are read, so a step that fails part way leaves the earlier ones in
    // calls and returns the error code.
    int rc = SQLITE_OK;
    while ((rc = s.Step()) == SQLITE_ROW) {
        const std::optional<Ending> ending = EndingNamed(s.TextAt(1));
        if (!ending) continue;
        Call c;
        c.id = s.IntAt(0);
        c.ending = *ending;
        c.startUtc = s.IntAt(2);
        c.startOffset = static_cast<int>(s.IntAt(3));
        c.endUtc = s.IntAt(4);
        c.endOffset = static_cast<int>(s.IntAt(5));
        c.seconds = s.IntAt(6);
        c.minutes = s.RealAt(7);
        c.callType = s.TextAt(8);
        c.rate = OptionalText(s, 9);
        c.discount = OptionalText(s, 10);
        c.cost = s.RealAt(11);
        c.addedPence = s.IntAt(12);
        c.byHand = s.IntAt(13) != 0;
        c.clearedPence = s.IntAt(14);
        calls->push_back(std::move(c));
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

// The view points into a string literal, so it stays valid for the whole run. A value missing from
// the table gives an empty view.
std::string_view EndingName(Ending ending) {
    for (const auto& [e, name] : kEndingNames)
        if (e == ending) return name;
    return {};
}

// The match is exact, case included: "CLEAR" is found, "clear" is not.
std::optional<Ending> EndingNamed(std::string_view name) {
    for (const auto& [e, n] : kEndingNames)
        if (n == name) return e;
    return std::nullopt;
}

// The same sums as TotalsIn, for rows already in memory. A rule changed in one has to change in
// the other. The amounts the clearings cleared are not summed in either.
Totals TotalsOf(const std::vector<Call>& calls) {
    Totals t;
    for (const Call& c : calls) {
        switch (c.ending) {
            case Ending::Closed:
                ++t.calls;
                t.addedPence += c.addedPence;
                break;
            case Ending::ProgramEnded:
                ++t.calls;
                ++t.notAdded;
                // The fraction is dropped from each call before adding, as the CAST in TotalsIn
                // does: costs of 12.9 and 7.8 pence give 12 + 7 = 19, not 20.
                t.notAddedPence += static_cast<std::int64_t>(c.cost);
                break;
            case Ending::Clear:
                ++t.clears;
                break;
        }
    }
    return t;
}

// With no connection of its own, the store leaves the work to the hive, which gets the write flag
// and the text for a failure. With a connection given by a tool, a write is refused before body
// runs.
LONG CallStore::Run(bool write, const char* what, const std::function<int(sqlite3*)>& body) const {
    if (!db_) return hive::RunOnConnection(write, what, body);
    if (write) return ERROR_ACCESS_DENIED;
    return hive::StatusOf(body(db_), sqlite3_system_errno(db_));
}

// The call's id is changed only when the insert succeeds. After a failure it still holds what the
// caller put there.
LONG CallStore::Record(Call* call) const {
    return Run(true, "cannot record a call", [call](sqlite3* db) {
        const Prepared insert(
            db,
            "INSERT INTO calls(ending, start_utc, start_offset, end_utc, end_offset, seconds, "
            "minutes, call_type, rate, discount, cost, added_pence, by_hand, cleared_pence) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
        Statement s = insert.Use();
        s.Text(1, EndingName(call->ending))
            .Int(2, call->startUtc)
            .Int(3, call->startOffset)
            .Int(4, call->endUtc)
            .Int(5, call->endOffset)
            .Int(6, call->seconds)
            .Real(7, call->minutes)
            .Text(8, call->callType)
            .Real(11, call->cost)
            .Int(12, call->addedPence)
            .Int(13, call->byHand ? 1 : 0);
        // SQLite treats a parameter that was never bound as null. So a missing rate or discount is
        // stored as null, which OptionalText turns back into no value, and cleared_pence is null
        // in rows that are not clearings.
        if (call->rate) s.Text(9, *call->rate);
        if (call->discount) s.Text(10, *call->discount);
        if (call->ending == Ending::Clear) s.Int(14, call->clearedPence);
        const int rc = s.Step();
        // The row id belongs to the connection's latest insert, so it is read here, before
        // anything else can insert on db.
        if (rc == SQLITE_DONE) call->id = sqlite3_last_insert_rowid(db);
        return rc;
    });
}

// The span is tested against each row's own offset. A call that ended at UTC second 1000000 with
// offset 3600 has local end 1003600: a span starting at 1003600 holds it, one ending at 1003600
// does not.
LONG CallStore::EndingIn(LocalSpan span, std::vector<Call>* calls) const {
    // Emptied before the read, so a failure can't leave rows of an earlier query looking like the
    // answer.
    calls->clear();
    return Run(false, "cannot read the calls", [&](sqlite3* db) {
        bool has = false;
        // Without the table, rc is SQLITE_OK here and the read succeeds with an empty list.
        if (const int rc = HasTable(db, &has); rc != SQLITE_OK || !has) return rc;
        // Rows are ordered by the UTC instant, so a change of local offset does not reorder them.
        // The id settles ties in order of recording.
        const Prepared q(db, std::string("SELECT ") + kColumns + " FROM calls WHERE " + kInSpan +
                                 " ORDER BY end_utc, id");
        Statement s = q.Use();
        s.Int(1, span.from).Int(2, span.to);
        return ReadRows(s, calls);
    });
}

LONG CallStore::TotalsIn(LocalSpan span, Totals* totals) const {
    *totals = {};
    return Run(false, "cannot read the calls", [&](sqlite3* db) {
        bool has = false;
        if (const int rc = HasTable(db, &has); rc != SQLITE_OK || !has) return rc;
        // A comparison is 1 or 0 in SQLite, so summing it counts the rows where it holds. A CASE
        // with no match is null, which sum skips, and a sum over nothing is null, which coalesce
        // turns into 0.
        const Prepared q(
            db, std::string("SELECT "
                            "  coalesce(sum(ending <> 'CLEAR'), 0),"
                            "  coalesce(sum(CASE WHEN ending = 'closed' THEN added_pence END), 0),"
                            "  coalesce(sum(ending = 'program ended'), 0),"
                            "  coalesce(sum(CASE WHEN ending = 'program ended'"
                            "                    THEN CAST(cost AS INTEGER) END), 0),"
                            "  coalesce(sum(ending = 'CLEAR'), 0) "
                            "FROM calls WHERE ") +
                    kInSpan);
        Statement s = q.Use();
        // kInSpan uses each numbered parameter twice, but a number is bound once.
        s.Int(1, span.from).Int(2, span.to);
        const int rc = s.Step();
        // An aggregate without GROUP BY gives one row even when nothing matches, so any other
        // result is a failure, and totals stays at zeros.
        if (rc != SQLITE_ROW) return rc;
        totals->calls = static_cast<int>(s.IntAt(0));
        totals->addedPence = s.IntAt(1);
        totals->notAdded = static_cast<int>(s.IntAt(2));
        totals->notAddedPence = s.IntAt(3);
        totals->clears = static_cast<int>(s.IntAt(4));
        return SQLITE_OK;
    });
}

LONG CallStore::All(std::vector<Call>* calls) const {
    calls->clear();
    return Run(false, "cannot read the calls", [&](sqlite3* db) {
        bool has = false;
        if (const int rc = HasTable(db, &has); rc != SQLITE_OK || !has) return rc;
        const Prepared q(db,
                         std::string("SELECT ") + kColumns + " FROM calls ORDER BY end_utc, id");
        Statement s = q.Use();
        return ReadRows(s, calls);
    });
}

}  // namespace lt::history
