#pragma once
// Commits to the hive made by anyone but the watcher, seen through a second
// connection of its own: SQLite's data_version moves when another connection
// commits, and the write-ahead log grows or is rewritten.
#include <cstdint>
#include <string>
#include <utility>

struct sqlite3;

namespace lt::test {

class HiveWatch {
  public:
    explicit HiveWatch(const std::string& hiveFile);
    ~HiveWatch();
    HiveWatch(const HiveWatch&) = delete;
    HiveWatch& operator=(const HiveWatch&) = delete;

    bool ok() const { return db_ != nullptr && version_ >= 0; }
    // Whether anything was committed since the watch began or was last reset.
    bool Committed() const;
    void Reset();

  private:
    long long DataVersion() const;
    std::pair<std::uintmax_t, long long> WalState() const;

    std::string file_;
    sqlite3* db_ = nullptr;
    long long version_ = -1;
    std::pair<std::uintmax_t, long long> wal_;
};

}  // namespace lt::test
