// Each step from one layout of the hive to the next, run once per hive.
#include "platform/hive_layout.h"

#include <array>

#include "platform/hive_sql.h"

namespace lt::hive {
namespace {

struct Step {
    std::int64_t to;
    const char* sql;
};

// In order; each ends by writing the layout it reaches.
constexpr std::array kSteps{
    // The call history: one row per call and per clearing of the bill. Months are
    // worked out from the end and its offset, so the index is on the end.
    Step{2,
         "CREATE TABLE calls("
         "  id INTEGER PRIMARY KEY,"
         "  ending TEXT NOT NULL,"
         "  start_utc INTEGER NOT NULL,"
         "  start_offset INTEGER NOT NULL,"
         "  end_utc INTEGER NOT NULL,"
         "  end_offset INTEGER NOT NULL,"
         "  seconds INTEGER NOT NULL,"
         "  minutes REAL NOT NULL,"
         "  call_type TEXT NOT NULL,"
         "  rate TEXT,"
         "  discount TEXT,"
         "  cost REAL NOT NULL,"
         "  added_pence INTEGER NOT NULL,"
         "  by_hand INTEGER NOT NULL,"
         "  cleared_pence INTEGER);"
         "CREATE INDEX calls_by_end ON calls(end_utc);"
         "PRAGMA user_version=2;"},
};
static_assert(kSteps.back().to == kLayoutVersion);

}  // namespace

int UpgradeLayout(sqlite3* db) {
    std::int64_t version = 0;
    int rc = QueryInt(db, "PRAGMA user_version", &version);
    if (rc != SQLITE_OK || version >= kLayoutVersion) return rc;
    if ((rc = Exec(db, "BEGIN IMMEDIATE")) != SQLITE_OK) return rc;
    // Another running copy may have brought it up meanwhile.
    rc = QueryInt(db, "PRAGMA user_version", &version);
    for (const Step& step : kSteps)
        if (rc == SQLITE_OK && step.to > version) rc = Exec(db, step.sql);
    if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
    if (rc != SQLITE_OK) Exec(db, "ROLLBACK");
    return rc;
}

}  // namespace lt::hive
