#pragma once
// The layouts of the hive's tables, by version, and bringing an older hive up to this
// build's. Private to the hive, like hive_sql.h.
#include <cstdint>

struct sqlite3;

namespace lt::hive {

// Marks the file as ours ("LTck").
inline constexpr std::int64_t kApplicationId = 0x4C54636B;

// The key tree alone: a new hive is made in it, then brought up like any older one.
inline constexpr std::int64_t kFirstLayout = 1;
// What this build reads and writes: 2 adds the call history. A hive of a later layout
// was written by a newer Linetick and is left alone.
inline constexpr std::int64_t kLayoutVersion = 2;

// Brings a hive of an earlier layout up to kLayoutVersion in one write transaction,
// keeping every key and value; a hive at it already is only read.
int UpgradeLayout(sqlite3* db);

}  // namespace lt::hive
