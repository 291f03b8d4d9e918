// Opening the hive's file: made private, checked before use, set aside when damaged.
#include "platform/hive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/hive_layout.h"
#include "platform/lock_holders.h"
#include "platform/log.h"
#include "platform/xdg_paths.h"

namespace lt {
namespace {

using hive::DbPtr;
using hive::Exec;
using hive::FileUri;
using hive::IsDamage;
using hive::kApplicationId;
using hive::QueryInt;
using hive::QueryText;
using hive::Statement;
using hive::StatusOf;
using hive::StatusOfErrno;
using hive::StmtPtr;

bool Writable(const std::string& path) {
    // The effective identity decides, as it does for the writes that follow.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool HeldByOthers(dev_t device, ino_t inode) {
    const std::vector<pid_t> holders = LockHolders(device, inode);
    return std::any_of(holders.begin(), holders.end(), [](pid_t p) { return p != ::getpid(); });
}

// Whether the process has the file open: a connection opening the hive locks the index a
// moment before it locks the file, and is no stranger to it meanwhile.
bool HasOpen(pid_t pid, dev_t device, ino_t inode) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
         !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::stat(it->path().c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
            return true;
    }
    return false;
}

// Whether the write-ahead log at path belongs to another file: a program still holds
// the index beside it without holding the file now at the path (every connection holds
// both), so it has a hive open that was replaced or removed here, and opening would
// replay that one's log over this file. A log nobody holds was left by a crash, and is
// this file's own to recover.
bool ForeignLogAt(const std::string& path, dev_t device, ino_t inode) {
    struct stat wal {};
    struct stat index {};
    if (::lstat((path + "-wal").c_str(), &wal) != 0 || wal.st_size == 0 ||
        ::lstat((path + "-shm").c_str(), &index) != 0)
        return false;
    const std::vector<pid_t> file = LockHolders(device, inode);
    for (const pid_t holder : LockHolders(index.st_dev, index.st_ino))
        if (std::find(file.begin(), file.end(), holder) == file.end() &&
            !HasOpen(holder, device, inode))
            return true;
    return false;
}

}  // namespace

const std::string& HiveFile::CurrentPath() {
    // Every call asks: worked out again only when the variables it comes from change.
    const auto same = [](const char* now, const std::optional<std::string>& before) {
        return now == nullptr ? !before.has_value() : before.has_value() && *before == now;
    };
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (currentPath_.empty() || !same(configHome, envConfigHome_) || !same(home, envHome_)) {
        envConfigHome_ = configHome ? std::optional<std::string>(configHome) : std::nullopt;
        envHome_ = home ? std::optional<std::string>(home) : std::nullopt;
        currentPath_ = HivePath();
    }
    return currentPath_;
}

LONG HiveFile::Ready() {
    const std::string& path = CurrentPath();
    if (db_ && !suspect_ && path == path_) return ERROR_SUCCESS;
    return Open(std::string(path));
}

LONG HiveFile::Open(const std::string& path) {
    CloseConnection();
    problem_.clear();
    if (path != path_) {
        // Handles belong to the hive they were opened in.
        ++generation_;
        path_ = path;
        device_ = 0;
        inode_ = 0;
    }
    // What the user is told at start-up when the file cannot be used at all.
    const auto unusable = [&](LONG status, std::string reason) {
        problem_ = std::move(reason);
        return status;
    };
    const auto fromErrno = [&](int err, const char* what) {
        qCWarning(lcRegistry) << what << path.c_str() << ":" << std::strerror(err);
        return unusable(StatusOfErrno(err), std::strerror(err));
    };
    const std::string folder = FolderOf(path);
    if (const int err = MakePrivateFolders(folder); err != 0)
        return fromErrno(err, "cannot make the folder of the hive");
    if (const auto why = WhyNotPrivate(folder)) {
        qCWarning(lcRegistry) << "the hive" << path.c_str() << "is not used:" << why->c_str();
        return unusable(ERROR_ACCESS_DENIED, *why);
    }

    // The file is made here with its mode, so the store never makes it with its own; a
    // link is never followed, so nothing is written to whatever it names.
    auto createIfMissing = [&]() -> int {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return errno == EEXIST ? 0 : errno;
        const int err = ::fchmod(fd, 0600) == 0 ? 0 : errno;
        ::close(fd);
        return err;
    };
    auto identify = [&]() -> int {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return errno;
        if (S_ISLNK(st.st_mode)) return ELOOP;
        if (!S_ISREG(st.st_mode)) return EISDIR;
        if (st.st_dev != device_ || st.st_ino != inode_) ++generation_;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        return 0;
    };
    const auto notAFile = [&](int err) {
        if (err == ELOOP) {
            qCWarning(lcRegistry) << "the hive" << path.c_str() << "is a link; it is not followed";
            return unusable(ERROR_ACCESS_DENIED, "it is a symbolic link");
        }
        if (err == EISDIR) {
            qCWarning(lcRegistry) << "the hive" << path.c_str() << "is not a file";
            return unusable(ERROR_ACCESS_DENIED, "it is not a file");
        }
        return fromErrno(err, "cannot open the hive");
    };

    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (!Writable(folder)) {
            Failure(ERROR_ACCESS_DENIED, "no hive, and its folder is read-only");
            return unusable(ERROR_ACCESS_DENIED, std::strerror(EACCES));
        }
        if (const int err = createIfMissing(); err != 0)
            return fromErrno(err, "cannot make the hive");
    }
    if (const int err = identify(); err != 0) return notAFile(err);
    readOnly_ = !Writable(path) || !Writable(folder);
    if (ForeignLogAt(path, device_, inode_)) {
        // Until that program lets its old hive go; the next call looks again.
        qCWarning(lcRegistry) << "the hive" << path.c_str()
                              << "was replaced while another program had it open; waiting "
                                 "until it lets the old one go";
        return ERROR_BUSY;
    }

    Connected c = Connect();
    if (c.damaged) {
        if (readOnly_) {
            Failure(ERROR_BADDB, "the hive is damaged and cannot be replaced");
            return unusable(ERROR_BADDB, "it is damaged, and read-only");
        }
        if (const LONG status = SetAside(); status != ERROR_SUCCESS)
            return unusable(status, "it is damaged and cannot be set aside");
        if (const int err = createIfMissing(); err != 0)
            return fromErrno(err, "cannot make the hive");
        if (const int err = identify(); err != 0) return notAFile(err);
        c = Connect();
        if (c.damaged) {
            Failure(ERROR_BADDB, "a new hive cannot be made");
            return unusable(ERROR_BADDB, "a new one cannot be made");
        }
    }
    if (c.rc == SQLITE_OK && Moved()) {
        // Swapped between the look at it and the opening: the next call looks again.
        CloseConnection();
        c.rc = SQLITE_BUSY;
    }
    if (c.rc != SQLITE_OK) {
        qCWarning(lcRegistry).nospace()
            << "hive " << path_.c_str() << ": cannot open: " << sqlite3_errstr(c.rc);
        // Held by another program for the moment, the hive is still the user's to use.
        if ((c.rc & 0xff) == SQLITE_BUSY) return StatusOf(c.rc, c.systemErrno);
        return unusable(StatusOf(c.rc, c.systemErrno), c.reason ? c.reason : sqlite3_errstr(c.rc));
    }
    suspect_ = false;
    return ERROR_SUCCESS;
}

LONG HiveFile::FollowReplacement() {
    if (!db_) return ERROR_SUCCESS;  // the next call opens whatever is at the path
    struct stat st {};
    const bool present = ::lstat(path_.c_str(), &st) == 0;
    if (present && st.st_dev == device_ && st.st_ino == inode_) return ERROR_SUCCESS;
    qCInfo(lcRegistry) << "the hive" << path_.c_str() << (present ? "was replaced" : "was removed")
                       << "while open; the file at its path is used from now on";
    // SQLite keeps the write-ahead log of a file that has moved when it closes it, and
    // the next opening would replay it over the file now at the path. Emptied into the
    // old file first, it replays nothing. Not when the file now there is held: then a
    // copy that noticed first already uses the log for that one.
    if (wal_ && !readOnly_ && !(present && HeldByOthers(st.st_dev, st.st_ino))) {
        int frames = -1;
        int copied = -1;
        const int rc = sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                                 &frames, &copied);
        // Kept open until it can be emptied: the next write tries again.
        if (rc != SQLITE_OK) return SqlFailure(rc, "cannot empty the old hive's log");
        if (frames != 0) return Failure(ERROR_BUSY, "the old hive's log is still being read");
    }
    CloseConnection();
    return Ready();
}

bool HiveFile::Moved() {
    int moved = 0;
    return db_ &&
           sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

bool HiveFile::Problem(std::string* path, std::string* reason) const {
    if (db_ || problem_.empty()) return false;
    *path = path_;
    *reason = problem_;
    return true;
}

HiveFile::Connected HiveFile::Connect() {
    CloseConnection();
    // A read-only hive is read without leaving anything behind in its folder. With no
    // write-ahead file beside it the file itself is complete, and nobody can change it
    // (another copy finds it just as read-only), so it is read as it stands.
    const char* query = "";
    if (readOnly_)
        query = ::access((path_ + "-wal").c_str(), F_OK) == 0 ? "?mode=ro" : "?mode=ro&immutable=1";
    const int flags = (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(FileUri(path_, query).c_str(), &raw, flags, nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK) return {rc, false, db ? sqlite3_system_errno(db.get()) : 0};
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), static_cast<int>(busyTimeout_.count()));
    impatient_ = false;
    ++openings_;

    // Only reads until the file is known to be a sound hive (or empty): a damaged or
    // foreign file is kept exactly as it was found.
    std::string text;
    rc = QueryText(db.get(), "PRAGMA quick_check", &text);
    if (rc != SQLITE_OK) return {rc, IsDamage(rc), sqlite3_system_errno(db.get())};
    if (text != "ok") return {SQLITE_CORRUPT, true, 0};
    std::int64_t appId = 0;
    std::int64_t version = 0;
    std::int64_t objects = 0;
    if ((rc = QueryInt(db.get(), "PRAGMA application_id", &appId)) != SQLITE_OK ||
        (rc = QueryInt(db.get(), "PRAGMA user_version", &version)) != SQLITE_OK ||
        (rc = QueryInt(db.get(), "SELECT count(*) FROM sqlite_schema", &objects)) != SQLITE_OK)
        return {rc, IsDamage(rc), sqlite3_system_errno(db.get())};
    const bool empty = appId == 0 && objects == 0;
    if (!empty && appId != kApplicationId) {
        // Some other program's database: keep it, as a damaged hive is kept.
        return {SQLITE_NOTADB, true, 0};
    }
    if (version > hive::kLayoutVersion) {
        // Written by a newer Linetick: leave it alone.
        return {SQLITE_CANTOPEN, false, 0, "it was made by a newer version of Linetick"};
    }
    if (readOnly_) {
        if (empty) return {SQLITE_READONLY, false, 0};
    } else {
        rc = QueryText(db.get(), "PRAGMA journal_mode=WAL", &text);
        if (rc != SQLITE_OK) return {rc, IsDamage(rc), sqlite3_system_errno(db.get())};
        if (text != "wal") qCWarning(lcRegistry) << "hive not in WAL mode:" << text.c_str();
        wal_ = text == "wal";
        rc = Exec(db.get(), "PRAGMA synchronous=FULL");
        if (rc == SQLITE_OK && empty) rc = InitSchema(db.get());
        if (rc == SQLITE_OK) rc = hive::UpgradeLayout(db.get());
        if (rc != SQLITE_OK) return {rc, IsDamage(rc), sqlite3_system_errno(db.get())};
    }
    db_ = std::move(db);
    return {};
}

int HiveFile::InitSchema(sqlite3* db) {
    int rc = Exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return rc;
    std::int64_t appId = 0;
    rc = QueryInt(db, "PRAGMA application_id", &appId);
    if (rc == SQLITE_OK && appId == 0) {
        // Another running copy may have made it meanwhile; then there is nothing to do.
        rc = Exec(db,
                  "CREATE TABLE keys("
                  "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
                  "  parent INTEGER,"
                  "  name TEXT NOT NULL COLLATE NOCASE,"
                  "  UNIQUE(parent, name));"
                  "CREATE TABLE vals("
                  "  key INTEGER NOT NULL,"
                  "  name TEXT NOT NULL COLLATE NOCASE,"
                  "  type INTEGER NOT NULL,"
                  "  data BLOB NOT NULL,"
                  "  PRIMARY KEY(key, name)) WITHOUT ROWID;"
                  "INSERT INTO keys(id, parent, name) VALUES(1, NULL, 'HKEY_CURRENT_USER');"
                  "INSERT INTO keys(id, parent, name) VALUES(2, 1, 'Software');"
                  "INSERT INTO keys(id, parent, name) VALUES(3, 2, 'Microsoft');"
                  "INSERT INTO keys(id, parent, name) VALUES(4, 3, 'Windows');"
                  "INSERT INTO keys(id, parent, name) VALUES(5, 4, 'CurrentVersion');"
                  "INSERT INTO keys(id, parent, name) VALUES(6, 5, 'Run');"
                  "PRAGMA application_id=1280598891;"
                  "PRAGMA user_version=1;");
        static_assert(kApplicationId == 1280598891 && hive::kFirstLayout == 1);
    }
    if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
    if (rc != SQLITE_OK) Exec(db, "ROLLBACK");
    return rc;
}

LONG HiveFile::SetAside() {
    CloseConnection();
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_)
        return ERROR_SUCCESS;  // another running copy has already replaced it

    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path_ + ".damaged-" + stamp;
    std::string aside = base;
    for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n) aside = base + "-" + std::to_string(n);

    if (::rename(path_.c_str(), aside.c_str()) != 0) {
        const int err = errno;
        qCWarning(lcRegistry) << "cannot set the damaged hive aside:" << std::strerror(err);
        return err == ENOENT ? ERROR_BADDB : StatusOfErrno(err);
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = path_ + suffix;
        if (::rename(from.c_str(), (aside + suffix).c_str()) != 0 && errno != ENOENT)
            qCWarning(lcRegistry) << "cannot set aside" << from.c_str() << ":"
                                  << std::strerror(errno);
    }
    ++generation_;  // the handles of the damaged file end with it
    std::fprintf(stderr,
                 "linetick: the settings file %s was damaged; it was kept as %s and a new one "
                 "was started\n",
                 path_.c_str(), aside.c_str());
    std::fflush(stderr);
    qCInfo(lcRegistry) << "damaged hive kept as" << aside.c_str();
    return ERROR_SUCCESS;
}

hive::Statement HiveFile::Prepare(const char* sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        sqlite3_stmt* raw = nullptr;
        const int rc =
            sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(raw);
            return Statement(nullptr, rc);
        }
        it = statements_.emplace(sql, StmtPtr(raw)).first;
    }
    return Statement(it->second.get(), SQLITE_OK);
}

void HiveFile::CloseConnection() {
    wal_ = false;
    statements_.clear();
    db_.reset();
}

void HiveFile::SetBusyTimeout(std::chrono::milliseconds timeout) {
    busyTimeout_ = timeout;
    if (db_)
        sqlite3_busy_timeout(
            db_.get(), static_cast<int>((impatient_ ? kImpatientTimeout : busyTimeout_).count()));
}

void HiveFile::NoteWriteLock(int rc) {
    const bool busy = (rc & 0xff) == SQLITE_BUSY;
    if (busy == impatient_) return;
    impatient_ = busy;
    sqlite3_busy_timeout(db_.get(),
                         static_cast<int>(busy ? kImpatientTimeout.count() : busyTimeout_.count()));
    if (busy)
        qCWarning(lcRegistry) << "the hive is held by another program; writes wait"
                              << kImpatientTimeout.count() << "ms until it is free";
    else
        qCInfo(lcRegistry) << "the hive is free again";
}

LONG HiveFile::SqlFailure(int rc, const char* what) {
    const int systemErrno = db_ ? sqlite3_system_errno(db_.get()) : 0;
    if (IsDamage(rc)) suspect_ = true;
    qCWarning(lcRegistry).nospace()
        << "hive " << path_.c_str() << ": " << what << ": " << sqlite3_errstr(rc);
    return StatusOf(rc, systemErrno);
}

LONG HiveFile::Failure(LONG status, const char* what) const {
    if (what) qCWarning(lcRegistry).nospace() << "hive " << path_.c_str() << ": " << what;
    return status;
}

}  // namespace lt
