#pragma once
// Private to the hive's file (only hive_*.cpp and call_history.cpp include it): SQLite
// statements, results and statuses.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win32_types.h"

namespace lt::hive {

// Whether a result says the file is damaged or no database at all.
bool IsDamage(int rc);
// The Win32 status of a failed system call.
LONG StatusOfErrno(int err);
// The Win32 status of a result; systemErrno tells the failures of the file itself apart.
LONG StatusOf(int rc, int systemErrno);

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, DbClose>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// One use of a cached statement: parameters are bound, never pasted into the SQL,
// and the statement is reset for the next use when this goes. Every call of a save
// goes through here, so it stays inline.
class Statement {
  public:
    Statement(sqlite3_stmt* stmt, int rc) : stmt_(stmt), rc_(rc) {}
    ~Statement() {
        if (stmt_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Int(int index, std::int64_t value) {
        Check(stmt_ ? sqlite3_bind_int64(stmt_, index, value) : SQLITE_OK);
        return *this;
    }
    Statement& Text(int index, std::string_view text) {
        Check(stmt_ ? sqlite3_bind_text64(stmt_, index, text.empty() ? "" : text.data(),
                                          text.size(), SQLITE_STATIC, SQLITE_UTF8)
                    : SQLITE_OK);
        return *this;
    }
    Statement& Real(int index, double value) {
        Check(stmt_ ? sqlite3_bind_double(stmt_, index, value) : SQLITE_OK);
        return *this;
    }
    Statement& Null(int index) {
        Check(stmt_ ? sqlite3_bind_null(stmt_, index) : SQLITE_OK);
        return *this;
    }
    Statement& Blob(int index, std::string_view bytes) {
        // A zero-length blob needs a non-null pointer, or it binds NULL.
        Check(stmt_ ? sqlite3_bind_blob64(stmt_, index, bytes.empty() ? "" : bytes.data(),
                                          bytes.size(), SQLITE_STATIC)
                    : SQLITE_OK);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or the failure.
    int Step() {
        if (rc_ != SQLITE_OK) return rc_;
        return sqlite3_step(stmt_);
    }

    std::int64_t IntAt(int column) const { return sqlite3_column_int64(stmt_, column); }
    double RealAt(int column) const { return sqlite3_column_double(stmt_, column); }
    bool NullAt(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string TextAt(int column) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    std::string BlobAt(int column) const {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }

  private:
    void Check(int rc) {
        if (rc_ == SQLITE_OK) rc_ = rc;
    }

    sqlite3_stmt* stmt_;
    int rc_;
};

int Exec(sqlite3* db, const char* sql);
// The text of the first row of a pragma or query without parameters.
int QueryText(sqlite3* db, const char* sql, std::string* text);
int QueryInt(sqlite3* db, const char* sql, std::int64_t* value);
// A file name for sqlite3_open_v2 with SQLITE_OPEN_URI.
std::string FileUri(const std::string& path, const char* query);

}  // namespace lt::hive
