// Reading a hive without writing a byte: checks first, then one read transaction.
#include "platform/hive_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/hive_layout.h"
#include "platform/hive_sql.h"
#include "platform/xdg_paths.h"

namespace lt {
namespace {

using hive::Exec;
using hive::IsDamage;
using hive::QueryInt;
using hive::QueryText;

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegExpandSz = 2;
constexpr DWORD kRegDword = 4;

// A statement of its own, finalized when it goes.
struct Prepared {
    // When preparing fails, raw stays null and rc keeps the reason. Use passes both on, and
    // Statement::Step then returns rc without touching the null statement.
    Prepared(sqlite3* db, const char* sql) {
        sqlite3_stmt* raw = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        stmt.reset(raw);
    }
    // The Statement only borrows stmt and resets it when it goes, so it must not outlive this
    // object, and one use must end before the next begins.
    hive::Statement Use() const { return hive::Statement(stmt.get(), rc); }

    hive::StmtPtr stmt;
    int rc = SQLITE_OK;
};

}  // namespace

void HiveReader::Close::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

HiveReader::HiveReader() : HiveReader(HivePath()) {}

HiveReader::HiveReader(const std::string& path) : path_(path) {
    Open();
}

HiveReader::~HiveReader() {
    // Ends the read transaction begun in Open; there are no writes to lose. After a Fail there is
    // no connection left and nothing to end.
    if (db_) Exec(db_.get(), "ROLLBACK");
}

// Dropping the connection is what makes a failed reader harmless to ask: Text tests db_ and
// returns nothing. Callers check Status before using Calls, which would be handed a null
// connection.
void HiveReader::Fail(Problem problem, const std::string& why) {
    problem_ = problem;
    why_ = why;
    db_.reset();
}

void HiveReader::Open() {
    struct stat st {};
    // Asked before SQLite is, because its open error would not tell a hive that was never made
    // from one that may not be read.
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT)
            Fail(Problem::Missing, "no hive at " + path_ + ": Linetick has not run here yet");
        else
            Fail(Problem::Unreadable,
                 "cannot read the hive " + path_ + ": " + std::strerror(errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        Fail(Problem::Unreadable, "the hive " + path_ + " is not a file");
        return;
    }
    // SQLite takes an empty file for a valid empty database, whose application id is 0, so without
    // this test it would be reported as NotAHive.
    if (st.st_size == 0) {
        Fail(Problem::Missing, "the hive " + path_ + " is empty: Linetick has not run here yet");
        return;
    }

    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(hive::FileUri(path_, "?mode=ro").c_str(), &raw,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can hand back a connection even when opening fails, and it must still be closed, so
    // it is owned before rc is looked at.
    db_.reset(raw);
    const auto failed = [this](int code, const char* what) {
        // IsDamage includes SQLITE_NOTADB, so a file that is no database at all counts as Damaged.
        // NotAHive is kept for a sound database with another application id.
        if (IsDamage(code))
            Fail(Problem::Damaged, "the hive " + path_ + " is damaged");
        else
            Fail(Problem::Unreadable,
                 "cannot read the hive " + path_ + ": " + what + ": " + sqlite3_errstr(code));
    };
    if (rc != SQLITE_OK) return failed(rc, "cannot open it");
    sqlite3_extended_result_codes(db_.get(), 1);
    sqlite3_busy_timeout(db_.get(), 5000);

    // Every read below, and every read a caller makes, sees one state of the file.
    if ((rc = Exec(db_.get(), "BEGIN")) != SQLITE_OK) return failed(rc, "cannot begin a read");
    std::string check;
    // A plain BEGIN takes no snapshot until the first read, which is this one. Damage shows up
    // either as a failing result or as a first row other than "ok".
    if ((rc = QueryText(db_.get(), "PRAGMA quick_check", &check)) != SQLITE_OK)
        return failed(rc, "cannot check it");
    if (check != "ok") return Fail(Problem::Damaged, "the hive " + path_ + " is damaged");
    std::int64_t appId = 0;
    std::int64_t version = 0;
    if ((rc = QueryInt(db_.get(), "PRAGMA application_id", &appId)) != SQLITE_OK ||
        (rc = QueryInt(db_.get(), "PRAGMA user_version", &version)) != SQLITE_OK)
        return failed(rc, "cannot read its layout");
    if (appId != hive::kApplicationId)
        return Fail(Problem::NotAHive, path_ + " is not a Linetick hive");
    // Earlier layouts pass and stay as they are, since nothing is upgraded here: a hive still at
    // layout 1 has no calls table.
    if (version > hive::kLayoutVersion)
        return Fail(Problem::Newer, "the hive " + path_ +
                                        " was written by a newer Linetick (layout " +
                                        std::to_string(version) + "; this one reads up to " +
                                        std::to_string(hive::kLayoutVersion) + ")");
}

// Walks down from the root key one name at a time, then looks the value up in the key it reached.
// A failed query gives nothing, just as a missing key or value does.
std::optional<std::string> HiveReader::Text(std::string_view keyPath, std::string_view name) const {
    if (!db_) return std::nullopt;
    std::int64_t key = 1;  // HKEY_CURRENT_USER
    const Prepared child(db_.get(), "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    while (!keyPath.empty()) {
        // For "One\Two" end is 3: part is "One" and keyPath becomes "Two". The next round finds no
        // backslash, takes the rest and empties keyPath, which ends the loop.
        const std::size_t end = keyPath.find('\\');
        const std::string_view part = keyPath.substr(0, end);
        keyPath = end == std::string_view::npos ? std::string_view() : keyPath.substr(end + 1);
        // Leading, doubled and trailing backslashes are skipped, and an empty path means the root
        // key itself.
        if (part.empty()) continue;
        hive::Statement s = child.Use();
        s.Int(1, key).Text(2, part);
        if (s.Step() != SQLITE_ROW) return std::nullopt;
        key = s.IntAt(0);
    }
    const Prepared value(db_.get(), "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
    hive::Statement s = value.Use();
    s.Int(1, key).Text(2, name);
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    const auto type = static_cast<DWORD>(s.IntAt(0));
    std::string data = s.BlobAt(1);
    // Strings may be stored with their terminating NULs, which are not part of the text.
    if (type == kRegSz || type == kRegExpandSz) {
        while (!data.empty() && data.back() == '\0') data.pop_back();
        return data;
    }
    if (type == kRegDword && data.size() == 4) {
        std::uint32_t n = 0;
        // The bytes are stored lowest first, so the loop starts from the last: 10 00 00 00 in hex
        // gives 16. The result is read as signed, so FF FF FF FF gives "-1".
        for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(data[i]);
        return std::to_string(static_cast<std::int32_t>(n));
    }
    return std::nullopt;
}

}  // namespace lt
