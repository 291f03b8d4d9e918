#pragma once
// The call history: a row per call and per clearing of the bill, kept in the hive's file
// beside the key tree, so that a call and the total it grows commit together.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_types.h"

struct sqlite3;

namespace lt::history {

enum class Ending {
    Closed,        // the watcher closed it and added it to the total
    ProgramEnded,  // the program ended while it counted: reported, not added
    Clear,         // "CLEAR": the bill was cleared
};

// "closed", "program ended" and "CLEAR", as the rows, the exports and the tool name them.
std::string_view EndingName(Ending ending);
std::optional<Ending> EndingNamed(std::string_view name);

struct Call {
    std::int64_t id = 0;  // given when it is recorded, in the order of recording
    Ending ending = Ending::Closed;
    // Seconds since 1970-01-01 00:00 UTC, and how far local time was ahead of UTC then.
    // A clearing starts and ends at the moment it was made.
    std::int64_t startUtc = 0;
    int startOffset = 0;
    std::int64_t endUtc = 0;
    int endOffset = 0;
    std::int64_t seconds = 0;  // counted by the session clock
    double minutes = 0;        // as shown
    std::string callType;      // at the end
    // The rate text and the discount in per cent that the last price used, with a full
    // stop for a decimal point; none where it used none.
    std::optional<std::string> rate;
    std::optional<std::string> discount;
    double cost = 0;                // pence, as shown
    std::int64_t addedPence = 0;    // whole pence added to the total
    bool byHand = false;            // some of it counted with "Over-ride control"
    std::int64_t clearedPence = 0;  // a clearing: the total it cleared

    // The end in the local time it was recorded in, as seconds since 1970-01-01 00:00 of
    // that local time: what months are worked out from.
    std::int64_t EndLocal() const { return endUtc + endOffset; }
    bool operator==(const Call&) const = default;
};

// A stretch of local time as EndLocal counts it, from included to excluded.
struct LocalSpan {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// What the rows ending in a stretch of time add up to.
struct Totals {
    int calls = 0;                   // calls of either ending, not the clearings
    std::int64_t addedPence = 0;     // what the total grew by
    int notAdded = 0;                // calls the program ended
    std::int64_t notAddedPence = 0;  // their whole pence
    int clears = 0;
    bool operator==(const Totals&) const = default;
};

// What rows add up to, by the same rules as CallStore::TotalsIn.
Totals TotalsOf(const std::vector<Call>& calls);

// The rows of the program's hive, or of a hive file a tool opened itself. Every call
// returns a Win32 status; a hive of a layout without the table reads as no rows.
class CallStore {
  public:
    // The program's hive.
    CallStore() = default;
    // An open connection to a hive file, which must outlive the store; it is only read.
    explicit CallStore(sqlite3* db) : db_(db) {}

    // Adds a row and gives it its id: inside the hive transaction running now, if any,
    // so that it commits with the rest of it or not at all.
    LONG Record(Call* call) const;
    // The rows whose end lies in span, in the order they ended.
    LONG EndingIn(LocalSpan span, std::vector<Call>* calls) const;
    LONG TotalsIn(LocalSpan span, Totals* totals) const;
    // Every row, in the order they ended.
    LONG All(std::vector<Call>* calls) const;

  private:
    LONG Run(bool write, const char* what, const std::function<int(sqlite3*)>& body) const;

    sqlite3* db_ = nullptr;
};

}  // namespace lt::history
