#include "platform/hive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/autostart.h"
#include "platform/hive_sql.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/xdg_paths.h"

namespace lt {
namespace {

using hive::DbPtr;
using hive::Exec;
using hive::FileUri;
using hive::IsDamage;
using hive::QueryInt;
using hive::QueryText;
using hive::Statement;
using hive::StatusOf;
using hive::StatusOfErrno;
using hive::StmtPtr;

// Marks the file as ours ("LTck"), and the layout of its tables.
constexpr std::int64_t kApplicationId = 0x4C54636B;
constexpr std::int64_t kSchemaVersion = 1;

constexpr std::string_view kRunKeyPath[] = {"Software", "Microsoft", "Windows", "CurrentVersion",
                                            "Run"};
constexpr std::string_view kRunValueName = "Linetick";

// The write-ahead index (the -shm file) begins with two copies of its 48-byte header.
// Every commit rewrites them, and SQLite itself finds out about other connections'
// commits by comparing them.
constexpr std::size_t kWalHeaderWords = 2 * 48 / sizeof(std::uint32_t);

// The connection's own mapping of the index's first region, or null where there is none.
const volatile std::uint32_t* MapWalIndexHeader(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr || file->pMethods->iVersion < 2 ||
        file->pMethods->xShmMap == nullptr)
        return nullptr;
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32 * 1024, 0, &region) != SQLITE_OK) return nullptr;
    return static_cast<const volatile std::uint32_t*>(region);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool Writable(const std::string& path) {
    // The effective identity decides, as it does for the writes that follow.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The hive itself. The one open hive file and the table of open key handles stand
// in for the operating system's registry, so they live here, once per process.
class Hive {
  public:
    static Hive& Instance() {
        static Hive hive;
        return hive;
    }

    std::recursive_mutex mutex;

    // Opens the hive for the current environment when needed. Inside a transaction
    // the hive stays the one the transaction began on.
    LONG Ready();
    void Close();
    void SetBusyTimeout(std::chrono::milliseconds timeout) {
        busyTimeout_ = timeout;
        if (db_) sqlite3_busy_timeout(db_.get(), static_cast<int>(busyTimeout_.count()));
    }
    // Once another program has held the hive past the whole busy timeout, later writes
    // give up after a short wait until one gets through, so the program stays usable
    // instead of stalling at every save.
    void NoteWriteLock(int rc) {
        const bool busy = (rc & 0xff) == SQLITE_BUSY;
        if (busy == impatient_) return;
        impatient_ = busy;
        sqlite3_busy_timeout(
            db_.get(), static_cast<int>(busy ? kImpatientTimeout.count() : busyTimeout_.count()));
        if (busy)
            qCWarning(lcRegistry) << "the hive is held by another program; writes wait"
                                  << kImpatientTimeout.count() << "ms until it is free";
        else
            qCInfo(lcRegistry) << "the hive is free again";
    }

    LONG NewHandle(hive::KeyId key, std::uint32_t* handle);
    LONG KeyOfHandle(std::uint32_t handle, hive::KeyId* key);
    LONG CloseHandle(std::uint32_t handle);

    LONG OpenKey(hive::KeyId parent, const hive::Path& path, hive::KeyId* key);
    LONG CreateKey(hive::KeyId parent, const hive::Path& path, hive::KeyId* key, bool* created);
    LONG GetValue(hive::KeyId key, std::string_view name, hive::Value* value);
    LONG SetValue(hive::KeyId key, std::string_view name, DWORD type, std::string_view data);
    LONG DeleteValue(hive::KeyId key, std::string_view name);
    LONG SubKeyAt(hive::KeyId key, DWORD index, std::string* name);
    LONG ValueAt(hive::KeyId key, DWORD index, hive::NamedValue* value);
    LONG DeleteTree(hive::KeyId key, const hive::Path& path);
    LONG RunInTransaction(const std::function<void()>& body);
    RegStamp Stamp();

  private:
    // Begins a transaction unless one is already running, which it then joins.
    class Transaction {
      public:
        Transaction(Hive& hive, bool write);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        LONG Status() const { return status_; }
        LONG Commit();

      private:
        Hive& hive_;
        bool began_ = false;
        LONG status_ = ERROR_SUCCESS;
    };

    struct Connected {
        int rc = SQLITE_OK;
        bool damaged = false;
        int systemErrno = 0;
    };

    const std::string& CurrentPath();
    LONG Open(const std::string& path);
    Connected Connect();
    int InitSchema(sqlite3* db);
    LONG SetAside();
    void CloseConnection();

    Statement Prepare(const char* sql);
    LONG FailSql(int rc, const char* what);
    LONG Fail(LONG status, const char* what);
    // Writes may not run on a read-only hive, nor in a transaction that has failed.
    LONG WriteAllowed(const char* what);

    int FindChild(hive::KeyId parent, std::string_view name, hive::KeyId* child);
    int KeyExists(hive::KeyId key, bool* exists);
    LONG Resolve(hive::KeyId parent, const hive::Path& path, hive::KeyId* key);
    LONG MissingIn(hive::KeyId key, LONG missing);
    bool IsRunKey(hive::KeyId key);
    void RunValueTouched();
    void MirrorRunValue();

    // The environment the current path was worked out from.
    std::optional<std::string> envConfigHome_;
    std::optional<std::string> envHome_;
    std::string currentPath_;

    DbPtr db_;
    std::unordered_map<const char*, StmtPtr> statements_;
    std::string path_;
    bool readOnly_ = false;
    bool suspect_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::chrono::milliseconds busyTimeout_{5000};
    static constexpr std::chrono::milliseconds kImpatientTimeout{100};
    bool impatient_ = false;
    std::int64_t openings_ = 0;
    std::int64_t unreadable_ = 0;

    bool wal_ = false;
    bool walHeaderTried_ = false;
    const volatile std::uint32_t* walHeader_ = nullptr;
    std::array<std::uint32_t, kWalHeaderWords> walHeaderSeen_{};
    std::int64_t walHeaderChanges_ = 0;

    int depth_ = 0;
    LONG transactionFailure_ = ERROR_SUCCESS;
    bool runValuePending_ = false;

    std::map<std::uint32_t, hive::KeyId> handles_;
    std::uint32_t nextHandle_ = 1;
};

Hive::Transaction::Transaction(Hive& hive, bool write) : hive_(hive) {
    if (hive_.depth_ > 0) return;
    const int rc = Exec(hive_.db_.get(), write ? "BEGIN IMMEDIATE" : "BEGIN");
    if (write) hive_.NoteWriteLock(rc);
    if (rc != SQLITE_OK)
        status_ = hive_.FailSql(rc, write ? "cannot begin a write" : "cannot begin a read");
    else
        began_ = true;
}

Hive::Transaction::~Transaction() {
    if (began_) Exec(hive_.db_.get(), "ROLLBACK");
}

LONG Hive::Transaction::Commit() {
    if (!began_) return ERROR_SUCCESS;
    began_ = false;
    const int rc = Exec(hive_.db_.get(), "COMMIT");
    if (rc == SQLITE_OK) return ERROR_SUCCESS;
    const LONG status = hive_.FailSql(rc, "cannot commit");
    if (!sqlite3_get_autocommit(hive_.db_.get())) Exec(hive_.db_.get(), "ROLLBACK");
    return status;
}

LONG Hive::FailSql(int rc, const char* what) {
    const int systemErrno = db_ ? sqlite3_system_errno(db_.get()) : 0;
    if (IsDamage(rc)) suspect_ = true;
    qCWarning(lcRegistry).nospace()
        << "hive " << path_.c_str() << ": " << what << ": " << sqlite3_errstr(rc);
    return Fail(StatusOf(rc, systemErrno), nullptr);
}

LONG Hive::Fail(LONG status, const char* what) {
    if (what) qCWarning(lcRegistry).nospace() << "hive " << path_.c_str() << ": " << what;
    if (depth_ > 0 && transactionFailure_ == ERROR_SUCCESS) transactionFailure_ = status;
    return status;
}

LONG Hive::WriteAllowed(const char* what) {
    if (readOnly_) return Fail(ERROR_ACCESS_DENIED, what);
    if (depth_ > 0) {
        if (transactionFailure_ != ERROR_SUCCESS) return transactionFailure_;
        // The store may have rolled the transaction back on a failure; never go on
        // writing outside it.
        if (sqlite3_get_autocommit(db_.get())) return Fail(ERROR_REGISTRY_IO_FAILED, what);
    }
    return ERROR_SUCCESS;
}

Statement Hive::Prepare(const char* sql) {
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

void Hive::CloseConnection() {
    wal_ = false;
    walHeaderTried_ = false;
    walHeader_ = nullptr;  // the connection's own mapping
    statements_.clear();
    db_.reset();
}

void Hive::Close() {
    if (depth_ > 0) return;
    CloseConnection();
}

const std::string& Hive::CurrentPath() {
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

LONG Hive::Ready() {
    if (depth_ > 0) return db_ ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
    const std::string& path = CurrentPath();
    if (db_ && !suspect_ && path == path_) return ERROR_SUCCESS;
    return Open(std::string(path));
}

LONG Hive::Open(const std::string& path) {
    CloseConnection();
    if (path != path_) {
        // Handles belong to the hive they were opened in.
        handles_.clear();
        path_ = path;
        device_ = 0;
        inode_ = 0;
    }
    const std::string folder = FolderOf(path);
    if (const int err = MakePrivateFolders(folder); err != 0) {
        qCWarning(lcRegistry) << "cannot make the folder" << folder.c_str() << ":"
                              << std::strerror(err);
        return Fail(StatusOfErrno(err), nullptr);
    }

    auto createIfMissing = [&]() -> int {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return errno == EEXIST ? 0 : errno;
        const int err = ::fchmod(fd, 0600) == 0 ? 0 : errno;
        ::close(fd);
        return err;
    };
    auto identify = [&]() -> int {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return errno;
        if (st.st_dev != device_ || st.st_ino != inode_) handles_.clear();
        device_ = st.st_dev;
        inode_ = st.st_ino;
        return 0;
    };

    // The file is made here with its mode, so the store never makes it with its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (!Writable(folder))
            return Fail(ERROR_ACCESS_DENIED, "no hive, and its folder is read-only");
        if (const int err = createIfMissing(); err != 0) {
            qCWarning(lcRegistry) << "cannot make the hive" << path.c_str() << ":"
                                  << std::strerror(err);
            return Fail(StatusOfErrno(err), nullptr);
        }
    }
    if (const int err = identify(); err != 0) {
        qCWarning(lcRegistry) << "cannot open the hive" << path.c_str() << ":"
                              << std::strerror(err);
        return Fail(StatusOfErrno(err), nullptr);
    }
    readOnly_ = !Writable(path) || !Writable(folder);

    Connected c = Connect();
    if (c.damaged) {
        if (readOnly_) return Fail(ERROR_BADDB, "the hive is damaged and cannot be replaced");
        if (const LONG status = SetAside(); status != ERROR_SUCCESS) return status;
        if (const int err = createIfMissing(); err != 0) return Fail(StatusOfErrno(err), nullptr);
        if (const int err = identify(); err != 0) return Fail(StatusOfErrno(err), nullptr);
        c = Connect();
        if (c.damaged) return Fail(ERROR_BADDB, "a new hive cannot be made");
    }
    if (c.rc != SQLITE_OK) {
        qCWarning(lcRegistry).nospace()
            << "hive " << path_.c_str() << ": cannot open: " << sqlite3_errstr(c.rc);
        return Fail(StatusOf(c.rc, c.systemErrno), nullptr);
    }
    suspect_ = false;
    return ERROR_SUCCESS;
}

Hive::Connected Hive::Connect() {
    CloseConnection();
    // A read-only hive is read without leaving anything behind in its folder. With no
    // write-ahead file beside it the file itself is complete, and nobody can change it
    // (another copy finds it just as read-only), so it is read as it stands.
    const char* query = "";
    if (readOnly_)
        query = ::access((path_ + "-wal").c_str(), F_OK) == 0 ? "?mode=ro" : "?mode=ro&immutable=1";
    const int flags = (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI |
                      SQLITE_OPEN_NOMUTEX;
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
    if (version > kSchemaVersion) {
        // Written by a newer Linetick: leave it alone.
        return {SQLITE_CANTOPEN, false, 0};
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
        if (rc != SQLITE_OK) return {rc, IsDamage(rc), sqlite3_system_errno(db.get())};
    }
    db_ = std::move(db);
    return {};
}

int Hive::InitSchema(sqlite3* db) {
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
        static_assert(kApplicationId == 1280598891 && kSchemaVersion == 1);
    }
    if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
    if (rc != SQLITE_OK) Exec(db, "ROLLBACK");
    return rc;
}

LONG Hive::SetAside() {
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
        return Fail(err == ENOENT ? ERROR_BADDB : StatusOfErrno(err), nullptr);
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = path_ + suffix;
        if (::rename(from.c_str(), (aside + suffix).c_str()) != 0 && errno != ENOENT)
            qCWarning(lcRegistry) << "cannot set aside" << from.c_str() << ":"
                                  << std::strerror(errno);
    }
    handles_.clear();
    std::fprintf(stderr,
                 "linetick: the settings file %s was damaged; it was kept as %s and a new one "
                 "was started\n",
                 path_.c_str(), aside.c_str());
    std::fflush(stderr);
    qCInfo(lcRegistry) << "damaged hive kept as" << aside.c_str();
    return ERROR_SUCCESS;
}

LONG Hive::NewHandle(hive::KeyId key, std::uint32_t* handle) {
    // Handle numbers run on rather than being reused at once, so a closed handle stays
    // invalid; they stay below the predefined keys.
    for (;;) {
        const std::uint32_t candidate = nextHandle_;
        nextHandle_ = nextHandle_ >= 0x7FFFFFFFu ? 1 : nextHandle_ + 1;
        if (handles_.emplace(candidate, key).second) {
            *handle = candidate;
            return ERROR_SUCCESS;
        }
    }
}

LONG Hive::KeyOfHandle(std::uint32_t handle, hive::KeyId* key) {
    if (handle == HKEY_CURRENT_USER) {
        *key = hive::kRootKey;
        return ERROR_SUCCESS;
    }
    // A change of hive drops the handles of the old one.
    if (depth_ == 0 && CurrentPath() != path_) Ready();
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    *key = it->second;
    return ERROR_SUCCESS;
}

LONG Hive::CloseHandle(std::uint32_t handle) {
    if (handle == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    return handles_.erase(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

int Hive::FindChild(hive::KeyId parent, std::string_view name, hive::KeyId* child) {
    Statement q = Prepare("SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    q.Int(1, parent).Text(2, name);
    const int rc = q.Step();
    if (rc == SQLITE_ROW) *child = q.IntAt(0);
    return rc;
}

int Hive::KeyExists(hive::KeyId key, bool* exists) {
    Statement q = Prepare("SELECT 1 FROM keys WHERE id = ?1");
    q.Int(1, key);
    const int rc = q.Step();
    *exists = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// What a miss under key means: the missing status, or the key itself has gone.
LONG Hive::MissingIn(hive::KeyId key, LONG missing) {
    bool exists = false;
    if (const int rc = KeyExists(key, &exists); rc != SQLITE_OK) return FailSql(rc, "cannot read");
    return exists ? missing : ERROR_KEY_DELETED;
}

LONG Hive::Resolve(hive::KeyId parent, const hive::Path& path, hive::KeyId* key) {
    hive::KeyId current = parent;
    for (const std::string_view name : path) {
        hive::KeyId child = 0;
        const int rc = FindChild(current, name, &child);
        if (rc == SQLITE_DONE) return MissingIn(parent, ERROR_FILE_NOT_FOUND);
        if (rc != SQLITE_ROW) return FailSql(rc, "cannot read a key");
        current = child;
    }
    if (path.empty()) {
        if (const LONG status = MissingIn(parent, ERROR_SUCCESS); status != ERROR_SUCCESS)
            return status;
    }
    *key = current;
    return ERROR_SUCCESS;
}

LONG Hive::OpenKey(hive::KeyId parent, const hive::Path& path, hive::KeyId* key) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    Transaction read(*this, false);
    if (read.Status() != ERROR_SUCCESS) return read.Status();
    const LONG status = Resolve(parent, path, key);
    if (status == ERROR_SUCCESS) return read.Commit();
    return status;
}

LONG Hive::CreateKey(hive::KeyId parent, const hive::Path& path, hive::KeyId* key, bool* created) {
    *created = false;
    // Most calls find the key there already, and then nothing is written.
    LONG status = OpenKey(parent, path, key);
    if (status != ERROR_FILE_NOT_FOUND) return status;
    if ((status = WriteAllowed("cannot make a key: the hive is read-only")) != ERROR_SUCCESS)
        return status;

    Transaction write(*this, true);
    if (write.Status() != ERROR_SUCCESS) return write.Status();
    if ((status = MissingIn(parent, ERROR_SUCCESS)) != ERROR_SUCCESS) return status;
    hive::KeyId current = parent;
    bool made = false;
    for (const std::string_view name : path) {
        hive::KeyId child = 0;
        int rc = FindChild(current, name, &child);
        if (rc == SQLITE_DONE) {
            Statement insert = Prepare("INSERT INTO keys(parent, name) VALUES(?1, ?2)");
            insert.Int(1, current).Text(2, name);
            rc = insert.Step();
            if (rc != SQLITE_DONE) return FailSql(rc, "cannot make a key");
            child = sqlite3_last_insert_rowid(db_.get());
            made = true;
        } else if (rc != SQLITE_ROW) {
            return FailSql(rc, "cannot read a key");
        }
        current = child;
    }
    if ((status = write.Commit()) != ERROR_SUCCESS) return status;
    *key = current;
    *created = made;
    return ERROR_SUCCESS;
}

LONG Hive::GetValue(hive::KeyId key, std::string_view name, hive::Value* value) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    Statement q = Prepare("SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
    q.Int(1, key).Text(2, name);
    const int rc = q.Step();
    if (rc == SQLITE_ROW) {
        value->type = static_cast<DWORD>(q.IntAt(0));
        value->data = q.BlobAt(1);
        return ERROR_SUCCESS;
    }
    if (rc == SQLITE_DONE) return MissingIn(key, ERROR_FILE_NOT_FOUND);
    return FailSql(rc, "cannot read a value");
}

LONG Hive::SetValue(hive::KeyId key, std::string_view name, DWORD type, std::string_view data) {
    hive::Value old;
    LONG status = GetValue(key, name, &old);
    if (status == ERROR_SUCCESS && old.type == type && old.data == data) {
        // Same type and bytes: nothing to write, no transaction at all.
        if (EqualNoCase(name, kRunValueName) && IsRunKey(key)) RunValueTouched();
        return ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return status;
    if ((status = WriteAllowed("cannot set a value: the hive is read-only")) != ERROR_SUCCESS)
        return status;

    Transaction write(*this, true);
    if (write.Status() != ERROR_SUCCESS) return write.Status();
    if ((status = MissingIn(key, ERROR_SUCCESS)) != ERROR_SUCCESS) return status;
    // The name keeps the case it was first written with.
    Statement upsert = Prepare(
        "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.Int(1, key).Text(2, name).Int(3, type).Blob(4, data);
    if (const int rc = upsert.Step(); rc != SQLITE_DONE) return FailSql(rc, "cannot set a value");
    if ((status = write.Commit()) != ERROR_SUCCESS) return status;
    if (EqualNoCase(name, kRunValueName) && IsRunKey(key)) RunValueTouched();
    return ERROR_SUCCESS;
}

LONG Hive::DeleteValue(hive::KeyId key, std::string_view name) {
    hive::Value old;
    LONG status = GetValue(key, name, &old);
    const bool runValue = EqualNoCase(name, kRunValueName) && IsRunKey(key);
    if (status == ERROR_FILE_NOT_FOUND && runValue) RunValueTouched();
    if (status != ERROR_SUCCESS) return status;
    if ((status = WriteAllowed("cannot delete a value: the hive is read-only")) != ERROR_SUCCESS)
        return status;

    Transaction write(*this, true);
    if (write.Status() != ERROR_SUCCESS) return write.Status();
    Statement del = Prepare("DELETE FROM vals WHERE key = ?1 AND name = ?2");
    del.Int(1, key).Text(2, name);
    if (const int rc = del.Step(); rc != SQLITE_DONE) return FailSql(rc, "cannot delete a value");
    if (sqlite3_changes(db_.get()) == 0) return MissingIn(key, ERROR_FILE_NOT_FOUND);
    if ((status = write.Commit()) != ERROR_SUCCESS) return status;
    if (runValue) RunValueTouched();
    return ERROR_SUCCESS;
}

LONG Hive::SubKeyAt(hive::KeyId key, DWORD index, std::string* name) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    Statement q =
        Prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
    q.Int(1, key).Int(2, index);
    const int rc = q.Step();
    if (rc == SQLITE_ROW) {
        *name = q.TextAt(0);
        return ERROR_SUCCESS;
    }
    if (rc == SQLITE_DONE) return MissingIn(key, ERROR_NO_MORE_ITEMS);
    return FailSql(rc, "cannot list keys");
}

LONG Hive::ValueAt(hive::KeyId key, DWORD index, hive::NamedValue* value) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    Statement q =
        Prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
    q.Int(1, key).Int(2, index);
    const int rc = q.Step();
    if (rc == SQLITE_ROW) {
        value->name = q.TextAt(0);
        value->value.type = static_cast<DWORD>(q.IntAt(1));
        value->value.data = q.BlobAt(2);
        return ERROR_SUCCESS;
    }
    if (rc == SQLITE_DONE) return MissingIn(key, ERROR_NO_MORE_ITEMS);
    return FailSql(rc, "cannot list values");
}

LONG Hive::DeleteTree(hive::KeyId key, const hive::Path& path) {
    hive::KeyId target = 0;
    LONG status = OpenKey(key, path, &target);
    if (status != ERROR_SUCCESS) return status;
    if ((status = WriteAllowed("cannot delete keys: the hive is read-only")) != ERROR_SUCCESS)
        return status;

    Transaction write(*this, true);
    if (write.Status() != ERROR_SUCCESS) return write.Status();
    if ((status = MissingIn(target, ERROR_SUCCESS)) != ERROR_SUCCESS) return status;
    // With no path the key itself stays, emptied.
    const hive::KeyId keep = path.empty() ? target : 0;
    Statement values = Prepare(
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
        "  SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "
        "DELETE FROM vals WHERE key IN (SELECT id FROM sub)");
    values.Int(1, target);
    if (const int rc = values.Step(); rc != SQLITE_DONE) return FailSql(rc, "cannot delete values");
    Statement keys = Prepare(
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
        "  SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "
        "DELETE FROM keys WHERE id IN (SELECT id FROM sub) AND id <> ?2");
    keys.Int(1, target).Int(2, keep);
    if (const int rc = keys.Step(); rc != SQLITE_DONE) return FailSql(rc, "cannot delete keys");
    if ((status = write.Commit()) != ERROR_SUCCESS) return status;
    RunValueTouched();
    return ERROR_SUCCESS;
}

LONG Hive::RunInTransaction(const std::function<void()>& body) {
    if (depth_ > 0) {
        ++depth_;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        body();
        return ERROR_SUCCESS;
    }
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    // A read-only hive still gives the body one consistent view; its writes fail.
    if (const int rc = Exec(db_.get(), readOnly_ ? "BEGIN" : "BEGIN IMMEDIATE"); rc != SQLITE_OK)
        return FailSql(rc, "cannot begin a transaction");
    depth_ = 1;
    transactionFailure_ = ERROR_SUCCESS;
    runValuePending_ = false;
    struct Finish {
        Hive& r;
        bool done = false;
        ~Finish() {
            if (done) return;
            r.depth_ = 0;
            r.runValuePending_ = false;
            Exec(r.db_.get(), "ROLLBACK");
        }
    } finish{*this};
    body();
    finish.done = true;
    depth_ = 0;

    LONG status = transactionFailure_;
    if (status == ERROR_SUCCESS) {
        if (const int rc = Exec(db_.get(), "COMMIT"); rc != SQLITE_OK)
            status = FailSql(rc, "cannot commit a transaction");
    }
    if (!sqlite3_get_autocommit(db_.get())) Exec(db_.get(), "ROLLBACK");
    const bool mirror = runValuePending_ && status == ERROR_SUCCESS;
    runValuePending_ = false;
    if (mirror) MirrorRunValue();
    return status;
}

RegStamp Hive::Stamp() {
    // A hive that cannot be read never gives the same stamp twice.
    if (Ready() != ERROR_SUCCESS) return RegStamp{-1, ++unreadable_, 0};
    const std::int64_t own = sqlite3_total_changes64(db_.get());
    if (!walHeaderTried_) {
        walHeaderTried_ = true;
        // A read first, so that the connection has mapped the index.
        if (wal_ && Prepare("PRAGMA data_version").Step() == SQLITE_ROW)
            walHeader_ = MapWalIndexHeader(db_.get());
        if (walHeader_ == nullptr)
            qCDebug(lcRegistry) << "no write-ahead index to watch; change stamps read the hive";
    }
    if (walHeader_ != nullptr) {
        // Called on every tick of the open dialogs: comparing the shared header costs
        // no lock and no system call, where a read transaction costs both.
        bool changed = false;
        for (std::size_t i = 0; i < walHeaderSeen_.size(); ++i) {
            const std::uint32_t word = walHeader_[i];
            changed |= word != walHeaderSeen_[i];
            walHeaderSeen_[i] = word;
        }
        if (changed) ++walHeaderChanges_;
        return RegStamp{openings_, walHeaderChanges_, own};
    }
    Statement q = Prepare("PRAGMA data_version");
    if (q.Step() != SQLITE_ROW) return RegStamp{-1, ++unreadable_, 0};
    return RegStamp{openings_, q.IntAt(0), own};
}

bool Hive::IsRunKey(hive::KeyId key) {
    hive::KeyId run = 0;
    const hive::Path path(std::begin(kRunKeyPath), std::end(kRunKeyPath));
    return Resolve(hive::kRootKey, path, &run) == ERROR_SUCCESS && run == key;
}

void Hive::RunValueTouched() {
    if (depth_ > 0)
        runValuePending_ = true;  // mirrored once the transaction has committed
    else
        MirrorRunValue();
}

void Hive::MirrorRunValue() {
    const hive::Path path(std::begin(kRunKeyPath), std::end(kRunKeyPath));
    hive::KeyId run = 0;
    hive::Value value;
    LONG status = OpenKey(hive::kRootKey, path, &run);
    if (status == ERROR_SUCCESS) status = GetValue(run, kRunValueName, &value);
    if (status == ERROR_SUCCESS && value.type == REG_SZ) {
        while (!value.data.empty() && value.data.back() == '\0') value.data.pop_back();
        lt::MirrorRunValue(value.data);
    } else if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        lt::MirrorRunValue(std::nullopt);
    }
}

template <class F>
LONG Locked(F&& f) {
    Hive& r = Hive::Instance();
    const std::lock_guard lock(r.mutex);
    return f(r);
}

}  // namespace

RegStamp RegChangeStamp() {
    Hive& r = Hive::Instance();
    const std::lock_guard lock(r.mutex);
    return r.Stamp();
}

void CloseHive() {
    Locked([](Hive& r) {
        r.Close();
        return ERROR_SUCCESS;
    });
}

void SetHiveBusyTimeout(std::chrono::milliseconds timeout) {
    Locked([&](Hive& r) {
        r.SetBusyTimeout(timeout);
        return ERROR_SUCCESS;
    });
}

namespace hive {

LONG NewHandle(KeyId key, std::uint32_t* handle) {
    return Locked([&](Hive& r) { return r.NewHandle(key, handle); });
}
LONG KeyOfHandle(std::uint32_t handle, KeyId* key) {
    return Locked([&](Hive& r) { return r.KeyOfHandle(handle, key); });
}
LONG CloseHandle(std::uint32_t handle) {
    return Locked([&](Hive& r) { return r.CloseHandle(handle); });
}
LONG OpenKey(KeyId parent, const Path& path, KeyId* key) {
    return Locked([&](Hive& r) { return r.OpenKey(parent, path, key); });
}
LONG CreateKey(KeyId parent, const Path& path, KeyId* key, bool* created) {
    return Locked([&](Hive& r) { return r.CreateKey(parent, path, key, created); });
}
LONG GetValue(KeyId key, std::string_view name, Value* value) {
    return Locked([&](Hive& r) { return r.GetValue(key, name, value); });
}
LONG SetValue(KeyId key, std::string_view name, DWORD type, std::string_view data) {
    return Locked([&](Hive& r) { return r.SetValue(key, name, type, data); });
}
LONG DeleteValue(KeyId key, std::string_view name) {
    return Locked([&](Hive& r) { return r.DeleteValue(key, name); });
}
LONG SubKeyAt(KeyId key, DWORD index, std::string* name) {
    return Locked([&](Hive& r) { return r.SubKeyAt(key, index, name); });
}
LONG ValueAt(KeyId key, DWORD index, NamedValue* value) {
    return Locked([&](Hive& r) { return r.ValueAt(key, index, value); });
}
LONG DeleteTree(KeyId key, const Path& path) {
    return Locked([&](Hive& r) { return r.DeleteTree(key, path); });
}
LONG RunInTransaction(const std::function<void()>& body) {
    return Locked([&](Hive& r) { return r.RunInTransaction(body); });
}

}  // namespace hive
}  // namespace lt
