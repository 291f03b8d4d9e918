// SQLite results as Win32 statuses, and the few one-shot queries the hive makes.
#include "platform/hive_sql.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lt::hive {

// Extended result codes keep the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, or
// 0x10B, and masks to 11, SQLITE_CORRUPT.
bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

LONG StatusOfErrno(int err) {
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case ENOSPC:
        // A used-up quota is reported like a full disk.
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

LONG StatusOf(int rc, int systemErrno) {
    // Switching on the primary code lets callers pass plain and extended results alike.
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return ERROR_SUCCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return ERROR_BADDB;
        case SQLITE_NOMEM:
        case SQLITE_TOOBIG:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR: {
            // Compared with the whole of rc, as the masked code no longer tells this from other
            // I/O errors.
            if (rc == SQLITE_IOERR_NOMEM) return ERROR_NOT_ENOUGH_MEMORY;
            // The errno refines the failure: EACCES gives ERROR_ACCESS_DENIED. An errno of 0 would
            // turn a failure into ERROR_SUCCESS, so it falls back to the general I/O status, and
            // so does ENOMEM.
            const LONG status = StatusOfErrno(systemErrno);
            return status == ERROR_SUCCESS || status == ERROR_NOT_ENOUGH_MEMORY
                       ? ERROR_REGISTRY_IO_FAILED
                       : status;
        }
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

// Runs all the statements in sql in order and stops at the first failure, which the layout steps
// rely on. Rows are discarded.
int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

int QueryText(sqlite3* db, const char* sql, std::string* text) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    const StmtPtr stmt(raw);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW) {
        // The column's memory belongs to the statement and goes when stmt finalizes it, so the
        // text is copied out first.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        *text = p ? p : "";
        return SQLITE_OK;
    }
    // No row is a success with empty text, the same answer as a NULL or empty column.
    text->clear();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Gives 0 on failure, on no row and for text that is not a number, so only the returned code tells
// a failure from a real 0.
int QueryInt(sqlite3* db, const char* sql, std::int64_t* value) {
    std::string text;
    const int rc = QueryText(db, sql, &text);
    *value = rc == SQLITE_OK && !text.empty() ? std::strtoll(text.c_str(), nullptr, 10) : 0;
    return rc;
}

// Escapes the path so that a '?', '#' or '%' in a file name is not read as URI syntax: "a b?"
// becomes "file:a%20b%3F". The query is added as given, so it must already be valid.
std::string FileUri(const std::string& path, const char* query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        // Where char is signed, bytes above 127 are negative and would index outside kHex.
        // Unsigned, 0xC3 splits into 12 and 3 and gives "%C3".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            std::strchr("/-._~", c)) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[u >> 4];
            uri += kHex[u & 15];
        }
    }
    return uri + query;
}

}  // namespace lt::hive
