#include "tests/support/hive_watch.h"

#include <sqlite3.h>

#include <filesystem>

namespace lt::test {

HiveWatch::HiveWatch(const std::string& hiveFile) : file_(hiveFile) {
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open can still hand back a handle that needs closing. With db_ null,
        // DataVersion gives -1 and ok() is false.
        sqlite3_close(db_);
        db_ = nullptr;
    }
    Reset();
}

HiveWatch::~HiveWatch() {
    sqlite3_close(db_);
}

bool HiveWatch::Committed() const {
    return DataVersion() != version_ || WalState() != wal_;
}

void HiveWatch::Reset() {
    version_ = DataVersion();
    wal_ = WalState();
}

long long HiveWatch::DataVersion() const {
    if (!db_) return -1;
    sqlite3_stmt* st = nullptr;
    long long v = -1;
    if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

std::pair<std::uintmax_t, long long> HiveWatch::WalState() const {
    std::error_code ec;
    const std::filesystem::path wal = file_ + "-wal";
    const auto size = std::filesystem::file_size(wal, ec);
    // A missing log counts as {0, 0}, so its first appearance shows as a change.
    if (ec) return {0, 0};
    const auto time = std::filesystem::last_write_time(wal, ec);
    return {size, ec ? 0 : time.time_since_epoch().count()};
}

}  // namespace lt::test
