#pragma once
// A hive file opened read-only, for a tool that must never change it: checked to be a
// sound hive of a layout this build reads, and read as one snapshot.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/call_history.h"

namespace lt {

class HiveReader {
  public:
    enum class Problem {
        None,
        Missing,     // no file, or an empty one no program has written yet
        Damaged,     // SQLite finds it damaged
        NotAHive,    // another program's database
        Newer,       // written by a newer Linetick, in a layout this build does not know
        Unreadable,  // it cannot be opened or read (permissions, a lock held too long)
    };

    // The hive the environment names.
    HiveReader();
    explicit HiveReader(const std::string& path);
    HiveReader(const HiveReader&) = delete;
    HiveReader& operator=(const HiveReader&) = delete;
    ~HiveReader();

    Problem Status() const { return problem_; }
    // What is wrong, in one line that names the file; empty when nothing is.
    const std::string& Why() const { return why_; }

    // The text of a value at keyPath below HKEY_CURRENT_USER (names joined by
    // backslashes, compared without regard to ASCII case): a text as stored, a REG_DWORD
    // as its decimal; nothing when it is missing or of another type.
    std::optional<std::string> Text(std::string_view keyPath, std::string_view name) const;

    // The call history as the snapshot holds it; valid while the reader lives.
    history::CallStore Calls() const { return history::CallStore(db_.get()); }

  private:
    void Open();
    void Fail(Problem problem, const std::string& why);

    struct Close {
        void operator()(sqlite3* db) const;
    };

    std::string path_;
    std::unique_ptr<sqlite3, Close> db_;
    Problem problem_ = Problem::None;
    std::string why_;
};

}  // namespace lt
