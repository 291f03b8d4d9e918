#pragma once
// The hive's change stamp: whether anything was committed to it since it was last asked.
#include <array>
#include <cstdint>

namespace lt {

class HiveFile;

namespace hive {

// Two stamps are equal only when nothing was committed to the hive in between, by
// this process or another.
struct Stamp {
    std::int64_t file = 0;    // which opening of the hive
    std::int64_t others = 0;  // commits by other connections
    std::int64_t own = 0;     // rows this connection changed
    bool operator==(const Stamp&) const = default;
};

}  // namespace hive

// Reads the stamp of the open file. Asked on every tick of the open dialogs, so it
// watches the write-ahead index's shared header where there is one, and asks the
// connection's data_version only where there is none.
class HiveStamp {
  public:
    // The stamp of the open file (file.Ready() has succeeded).
    hive::Stamp Read(HiveFile& file);
    // The stamp of a hive that cannot be read: never the same twice.
    hive::Stamp Unreadable() { return hive::Stamp{-1, ++unreadable_, 0}; }

  private:
    // The write-ahead index (the -shm file) begins with two copies of its 48-byte
    // header. Every commit rewrites them, and SQLite itself finds out about other
    // connections' commits by comparing them.
    static constexpr std::size_t kWalHeaderWords = 2 * 48 / sizeof(std::uint32_t);

    std::int64_t unreadable_ = 0;
    // The opening of the connection whose index header_ maps.
    std::int64_t headerOpening_ = 0;
    const volatile std::uint32_t* header_ = nullptr;
    std::array<std::uint32_t, kWalHeaderWords> seen_{};
    std::int64_t headerChanges_ = 0;
};

}  // namespace lt
