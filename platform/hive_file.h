#pragma once
// The hive's file and its one SQLite connection; private to the hive, like hive_sql.h.
// Which file the environment names, opening it, its tables, a damaged one set aside,
// how long a write waits, and the statements prepared on the connection.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/hive_sql.h"
#include "platform/win32_types.h"

namespace lt {

class HiveFile {
  public:
    HiveFile() = default;
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    // Opens the file the environment names, unless it is open already and nothing
    // it answered since looked like damage.
    LONG Ready();
    // Whether the file open is the one the environment names now.
    bool IsCurrent() { return CurrentPath() == path_; }
    // Before a write: when the path no longer names the file open (a backup restored
    // over it by rename, or it was deleted), opens the file there now, a fresh hive if
    // none, as Ready would at first. One lstat when nothing has changed.
    LONG FollowReplacement();
    void Close() { CloseConnection(); }

    // The connection, or null when none is open.
    sqlite3* Db() const { return db_.get(); }
    bool ReadOnly() const { return readOnly_; }
    // Whether the connection keeps a write-ahead log (and so a shared index).
    bool Wal() const { return wal_; }
    // Moves whenever the file opened is not the one opened before: another path,
    // another file at the path, or a damaged file set aside. Key handles live as long
    // as it stays.
    std::int64_t Generation() const { return generation_; }
    // Moves at every connection opened.
    std::int64_t Opening() const { return openings_; }

    // The statement for sql, prepared once per connection; sql is a literal and its
    // address is the key. Statements die with their connection.
    hive::Statement Prepare(const char* sql);

    void SetBusyTimeout(std::chrono::milliseconds timeout);
    // Once another program has held the hive past the whole busy timeout, later writes
    // give up after a short wait until one gets through, so the program stays usable
    // instead of stalling at every save. rc is the result of beginning a write.
    void NoteWriteLock(int rc);

    // After Ready failed: the path and why the file cannot be used at all; false when
    // it failed only for the moment (another program held it).
    bool Problem(std::string* path, std::string* reason) const;

    // Logs a failed result and gives its status; after damage the file is checked
    // again at its next use.
    LONG SqlFailure(int rc, const char* what);
    // Logs what, when given, and gives status.
    LONG Failure(LONG status, const char* what) const;

  private:
    struct Connected {
        int rc = SQLITE_OK;
        bool damaged = false;
        int systemErrno = 0;
        const char* reason = nullptr;  // what to tell the user, where SQLite has no word
    };

    const std::string& CurrentPath();
    LONG Open(const std::string& path);
    Connected Connect();
    int InitSchema(sqlite3* db);
    LONG SetAside();
    void CloseConnection();
    // Whether the file SQLite opened is no longer the one at the path.
    bool Moved();

    static constexpr std::chrono::milliseconds kImpatientTimeout{100};

    // The environment the current path was worked out from.
    std::optional<std::string> envConfigHome_;
    std::optional<std::string> envHome_;
    std::string currentPath_;

    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::int64_t generation_ = 0;
    std::int64_t openings_ = 0;
    // Why the last opening failed for good, or empty.
    std::string problem_;

    hive::DbPtr db_;
    // After db_, so that they are finalized before it closes.
    std::unordered_map<const char*, hive::StmtPtr> statements_;
    bool readOnly_ = false;
    bool wal_ = false;
    bool suspect_ = false;
    std::chrono::milliseconds busyTimeout_{5000};
    bool impatient_ = false;
};

}  // namespace lt
