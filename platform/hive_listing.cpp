// Reading a key's sub-keys and values in name order, one at a time or in one pass.
#include "platform/hive_impl.h"

namespace lt {

using hive::Statement;

// Index counts from zero in name order: 2 skips two rows and returns the third. Each call runs a
// query of its own, so a sub-key added or removed between two calls shifts the names after it;
// ListSubKeys reads them all in one transaction instead.
LONG Hive::SubKeyAt(hive::KeyId key, DWORD index, std::string* name) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    Statement q =
        file_.Prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
    q.Int(1, key).Int(2, index);
    const int rc = q.Step();
    if (rc == SQLITE_ROW) {
        *name = q.TextAt(0);
        return ERROR_SUCCESS;
    }
    // No row has two causes, an index past the last sub-key or a key that is not there, so
    // MissingIn is given the status meant for the first and looks at the key.
    if (rc == SQLITE_DONE) return MissingIn(key, ERROR_NO_MORE_ITEMS);
    return FailSql(rc, "cannot list keys");
}

// Finds its row as SubKeyAt does, so the same shifting applies between calls. On any failure value
// is left untouched.
LONG Hive::ValueAt(hive::KeyId key, DWORD index, hive::NamedValue* value) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    Statement q = file_.Prepare(
        "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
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

LONG Hive::ListSubKeys(hive::KeyId key, std::vector<std::string>* names) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    // Keeps the rows and the check for a missing key on one state of the hive. It is declared
    // before q, so on an early return q is reset before the transaction is ended.
    Transaction read(*this, false);
    if (read.Status() != ERROR_SUCCESS) return read.Status();
    Statement q = file_.Prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY name");
    q.Int(1, key);
    int rc = SQLITE_ROW;
    while ((rc = q.Step()) == SQLITE_ROW) names->push_back(q.TextAt(0));
    if (rc != SQLITE_DONE) return FailSql(rc, "cannot list keys");
    // An empty list is a success only if the key exists. Names are appended without clearing, so
    // the caller must pass an empty vector for this test to mean that no row came back.
    if (names->empty()) {
        if (const LONG status = MissingIn(key, ERROR_SUCCESS); status != ERROR_SUCCESS)
            return status;
    }
    return read.Commit();
}

LONG Hive::ListValues(hive::KeyId key, std::vector<hive::NamedValue>* values) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    Transaction read(*this, false);
    if (read.Status() != ERROR_SUCCESS) return read.Status();
    Statement q = file_.Prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY name");
    q.Int(1, key);
    int rc = SQLITE_ROW;
    while ((rc = q.Step()) == SQLITE_ROW)
        values->push_back({q.TextAt(0), {static_cast<DWORD>(q.IntAt(1)), q.BlobAt(2)}});
    // Values read before a failure stay in the vector, so the caller should use it only on
    // ERROR_SUCCESS.
    if (rc != SQLITE_DONE) return FailSql(rc, "cannot list values");
    if (values->empty()) {
        if (const LONG status = MissingIn(key, ERROR_SUCCESS); status != ERROR_SUCCESS)
            return status;
    }
    return read.Commit();
}

LONG Hive::KeyName(hive::KeyId key, std::string* name) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    Statement q = file_.Prepare("SELECT name FROM keys WHERE id = ?1");
    q.Int(1, key);
    const int rc = q.Step();
    if (rc == SQLITE_ROW) {
        *name = q.TextAt(0);
        return ERROR_SUCCESS;
    }
    // The id came from an earlier lookup, so finding no row for it means the key has gone since.
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : FailSql(rc, "cannot read a key");
}

}  // namespace lt
