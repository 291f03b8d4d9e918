// The hive's keys, values, handles and transactions, over its one file.
#include "platform/hive.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/hive_file.h"
#include "platform/hive_impl.h"
#include "platform/hive_sql.h"
#include "platform/hive_stamp.h"
#include "platform/log.h"

namespace lt {
namespace {

using hive::Exec;
using hive::Statement;

}  // namespace

// Inside RunInTransaction this object begins nothing: began_ stays false, Commit and the
// destructor do nothing, and the outermost call decides the outcome.
Hive::Transaction::Transaction(Hive& hive, bool write) : hive_(hive) {
    if (hive_.depth_ > 0) return;
    // BEGIN IMMEDIATE takes SQLite's write lock now, so a write that cannot have it fails here and
    // not halfway through. A plain BEGIN takes no lock until the first read.
    const int rc = Exec(hive_.file_.Db(), write ? "BEGIN IMMEDIATE" : "BEGIN");
    if (write) hive_.file_.NoteWriteLock(rc);
    if (rc != SQLITE_OK)
        status_ = hive_.FailSql(rc, write ? "cannot begin a write" : "cannot begin a read");
    else
        began_ = true;
}

Hive::Transaction::~Transaction() {
    // Every return that skips Commit ends here, so the methods below can leave on an error without
    // cleaning up.
    if (began_) Exec(hive_.file_.Db(), "ROLLBACK");
}

LONG Hive::Transaction::Commit() {
    if (!began_) return ERROR_SUCCESS;
    // Cleared before COMMIT runs, so the destructor does not roll back a second time.
    began_ = false;
    const int rc = Exec(hive_.file_.Db(), "COMMIT");
    if (rc == SQLITE_OK) return ERROR_SUCCESS;
    const LONG status = hive_.FailSql(rc, "cannot commit");
    // A COMMIT that fails, for instance because the file is busy, can leave the transaction open.
    // Autocommit is off while one is open, and the next BEGIN on this connection would then fail.
    if (!sqlite3_get_autocommit(hive_.file_.Db())) Exec(hive_.file_.Db(), "ROLLBACK");
    return status;
}

LONG Hive::FailSql(int rc, const char* what) {
    // Going through Fail makes an SQL error inside RunInTransaction fail that whole transaction.
    return Fail(file_.SqlFailure(rc, what), nullptr);
}

LONG Hive::Fail(LONG status, const char* what) {
    // Only the first failure is kept for the transaction. If one write fails with A and a later
    // one with B, RunInTransaction returns A, while each caller still gets its own status.
    file_.Failure(status, what);
    // A failure inside a transaction fails the whole of it.
    if (depth_ > 0 && transactionFailure_ == ERROR_SUCCESS) transactionFailure_ = status;
    return status;
}

LONG Hive::WriteAllowed(const char* what) {
    if (file_.ReadOnly()) return Fail(ERROR_ACCESS_DENIED, what);
    if (depth_ > 0) {
        // After one failure, later writes in the same transaction return that first status without
        // touching the database.
        if (transactionFailure_ != ERROR_SUCCESS) return transactionFailure_;
        // The store may have rolled the transaction back on a failure; never go on
        // writing outside it.
        if (sqlite3_get_autocommit(file_.Db())) return Fail(ERROR_REGISTRY_IO_FAILED, what);
    }
    return ERROR_SUCCESS;
}

void Hive::Close() {
    // A transaction's body must keep its connection to the end, so a close asked for during one is
    // ignored.
    if (depth_ > 0) return;
    file_.Close();
}

LONG Hive::Ready() {
    // Within a transaction only the presence of the connection is checked. The fuller
    // file_.Ready() is left for calls outside one.
    if (depth_ > 0) return file_.Db() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
    return file_.Ready();
}

LONG Hive::NewHandle(hive::KeyId key, std::uint32_t* handle) {
    // Handle numbers run on rather than being reused at once, so a closed handle stays
    // invalid; they stay below the predefined keys.
    for (;;) {
        // After 0x7FFFFFFF the numbering goes back to 1, so 0 does not come up on the wrap. If
        // handle 1 is still in the map, emplace refuses it and the loop tries 2.
        const std::uint32_t candidate = nextHandle_;
        nextHandle_ = nextHandle_ >= 0x7FFFFFFFu ? 1 : nextHandle_ + 1;
        // The file's generation is stored with the key, which lets KeyOfHandle and CloseHandle
        // tell a handle of an earlier hive from a current one.
        if (handles_.emplace(candidate, Handle{key, file_.Generation()}).second) {
            *handle = candidate;
            return ERROR_SUCCESS;
        }
    }
}

LONG Hive::KeyOfHandle(std::uint32_t handle, hive::KeyId* key) {
    // A change of hive ends the handles of the old one.
    if (depth_ == 0 && !file_.IsCurrent()) Ready();
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    // A key id means something only in the hive it was read from. Used in another, the same number
    // could name an unrelated key, so the entry is dropped and the handle refused.
    if (it->second.generation != file_.Generation()) {
        handles_.erase(it);
        return ERROR_INVALID_HANDLE;
    }
    *key = it->second.key;
    return ERROR_SUCCESS;
}

LONG Hive::CloseHandle(std::uint32_t handle) {
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    // A handle of an earlier generation is removed from the map too, but its caller is told it was
    // invalid already. Closing any handle twice gives the same answer.
    const bool live = it->second.generation == file_.Generation();
    handles_.erase(it);
    return live ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Returns SQLite's own step code: SQLITE_ROW when the child is found, SQLITE_DONE when there is
// none, anything else for a failure. The child id is written only for SQLITE_ROW.
int Hive::FindChild(hive::KeyId parent, std::string_view name, hive::KeyId* child) {
    Statement q = file_.Prepare("SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    q.Int(1, parent).Text(2, name);
    const int rc = q.Step();
    if (rc == SQLITE_ROW) *child = q.IntAt(0);
    return rc;
}

int Hive::KeyExists(hive::KeyId key, bool* exists) {
    Statement q = file_.Prepare("SELECT 1 FROM keys WHERE id = ?1");
    q.Int(1, key);
    const int rc = q.Step();
    *exists = rc == SQLITE_ROW;
    // Both a hit and a miss are a successful lookup, so both become SQLITE_OK and the answer is in
    // exists.
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// What a miss under key means: the missing status, or the key itself has gone.
LONG Hive::MissingIn(hive::KeyId key, LONG missing) {
    bool exists = false;
    if (const int rc = KeyExists(key, &exists); rc != SQLITE_OK) return FailSql(rc, "cannot read");
    // With ERROR_SUCCESS as the missing status this is a plain check that the key is still there.
    // A miss does not pass through Fail, so looking for something absent leaves an enclosing
    // transaction able to commit.
    return exists ? missing : ERROR_KEY_DELETED;
}

LONG Hive::Resolve(hive::KeyId parent, const hive::Path& path, hive::KeyId* key) {
    hive::KeyId current = parent;
    for (const std::string_view name : path) {
        hive::KeyId child = 0;
        const int rc = FindChild(current, name, &child);
        // The question is asked of the starting key, not of the level reached, since the levels
        // between were found within the same transaction. For the path A, B with A present and B
        // absent, the answer is ERROR_FILE_NOT_FOUND; if the starting key was deleted, it is
        // ERROR_KEY_DELETED.
        if (rc == SQLITE_DONE) return MissingIn(parent, ERROR_FILE_NOT_FOUND);
        if (rc != SQLITE_ROW) return FailSql(rc, "cannot read a key");
        current = child;
    }
    // An empty path runs no lookup at all, so without this check a deleted key would seem to open.
    if (path.empty()) {
        if (const LONG status = MissingIn(parent, ERROR_SUCCESS); status != ERROR_SUCCESS)
            return status;
    }
    *key = current;
    return ERROR_SUCCESS;
}

LONG Hive::OpenKey(hive::KeyId parent, const hive::Path& path, hive::KeyId* key) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    // One read transaction around the walk gives all its lookups the same view, even if another
    // connection changes keys meanwhile.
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
    // Leaves both when the key was found and when the lookup failed. Only a missing name goes on
    // to the write.
    if (status != ERROR_FILE_NOT_FOUND) return status;
    if ((status = WriteAllowed("cannot make a key: the hive is read-only")) != ERROR_SUCCESS)
        return status;

    Transaction write(*this, true);
    if (write.Status() != ERROR_SUCCESS) return write.Status();
    // The read transaction has ended by now, so another connection may have deleted the parent in
    // between. It is checked again under the write lock.
    if ((status = MissingIn(parent, ERROR_SUCCESS)) != ERROR_SUCCESS) return status;
    hive::KeyId current = parent;
    bool made = false;
    // The walk starts over from the parent, since some names may have been made since the first
    // look. With A present and the path A, B, C, this steps into A, then inserts B and C, each
    // under the one before.
    for (const std::string_view name : path) {
        hive::KeyId child = 0;
        int rc = FindChild(current, name, &child);
        if (rc == SQLITE_DONE) {
            Statement insert = file_.Prepare("INSERT INTO keys(parent, name) VALUES(?1, ?2)");
            insert.Int(1, current).Text(2, name);
            rc = insert.Step();
            if (rc != SQLITE_DONE) return FailSql(rc, "cannot make a key");
            // The row id SQLite gave the new row is the key's id, and the parent of the next name.
            child = sqlite3_last_insert_rowid(file_.Db());
            made = true;
        } else if (rc != SQLITE_ROW) {
            return FailSql(rc, "cannot read a key");
        }
        current = child;
    }
    // The results are set only after the commit, so a failed one hands out no id of a key that was
    // rolled back. If another connection made the whole path first, this succeeds with created
    // false.
    if ((status = write.Commit()) != ERROR_SUCCESS) return status;
    *key = current;
    *created = made;
    return ERROR_SUCCESS;
}

LONG Hive::GetValue(hive::KeyId key, std::string_view name, hive::Value* value,
                    std::string* storedName) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    Statement q = file_.Prepare("SELECT type, data, name FROM vals WHERE key = ?1 AND name = ?2");
    q.Int(1, key).Text(2, name);
    const int rc = q.Step();
    if (rc == SQLITE_ROW) {
        value->type = static_cast<DWORD>(q.IntAt(0));
        value->data = q.BlobAt(1);
        // The stored spelling is returned because it may differ from the one asked for. Callers
        // that do not need it pass null.
        if (storedName) *storedName = q.TextAt(2);
        return ERROR_SUCCESS;
    }
    if (rc == SQLITE_DONE) return MissingIn(key, ERROR_FILE_NOT_FOUND);
    return FailSql(rc, "cannot read a value");
}

LONG Hive::SetValue(hive::KeyId key, std::string_view name, DWORD type, std::string_view data) {
    hive::Value old;
    LONG status = GetValue(key, name, &old);
    // This comes before WriteAllowed, so setting a value to what it already holds succeeds even on
    // a read-only hive.
    if (status == ERROR_SUCCESS && old.type == type && old.data == data) {
        // Same type and bytes: nothing to write, no transaction at all.
        return ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return status;
    if ((status = WriteAllowed("cannot set a value: the hive is read-only")) != ERROR_SUCCESS)
        return status;

    Transaction write(*this, true);
    if (write.Status() != ERROR_SUCCESS) return write.Status();
    // The key may have been deleted between the read above and the write lock; a value must not be
    // written for a key that has gone.
    if ((status = MissingIn(key, ERROR_SUCCESS)) != ERROR_SUCCESS) return status;
    // The name keeps the case it was first written with.
    Statement upsert = file_.Prepare(
        "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.Int(1, key).Text(2, name).Int(3, type).Blob(4, data);
    if (const int rc = upsert.Step(); rc != SQLITE_DONE) return FailSql(rc, "cannot set a value");
    return write.Commit();
}

LONG Hive::DeleteValue(hive::KeyId key, std::string_view name) {
    hive::Value old;
    LONG status = GetValue(key, name, &old);
    // A missing value or deleted key is reported before the write check, so a read-only hive gives
    // the same answer for it as a writable one.
    if (status != ERROR_SUCCESS) return status;
    if ((status = WriteAllowed("cannot delete a value: the hive is read-only")) != ERROR_SUCCESS)
        return status;

    Transaction write(*this, true);
    if (write.Status() != ERROR_SUCCESS) return write.Status();
    Statement del = file_.Prepare("DELETE FROM vals WHERE key = ?1 AND name = ?2");
    del.Int(1, key).Text(2, name);
    if (const int rc = del.Step(); rc != SQLITE_DONE) return FailSql(rc, "cannot delete a value");
    // No row changed means another connection removed the value after the read above. Returning
    // here lets the destructor roll back the empty transaction.
    if (sqlite3_changes(file_.Db()) == 0) return MissingIn(key, ERROR_FILE_NOT_FOUND);
    return write.Commit();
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
    // Values go first because the recursive query finds the subtree through the rows in keys,
    // which the next statement deletes. For target 5 with child 8 and grandchild 9 it collects 5,
    // 8 and 9, and removes the values of all three.
    Statement values = file_.Prepare(
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
        "  SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "
        "DELETE FROM vals WHERE key IN (SELECT id FROM sub)");
    values.Int(1, target);
    if (const int rc = values.Step(); rc != SQLITE_DONE) return FailSql(rc, "cannot delete values");
    // In the same example this deletes 8 and 9, and 5 as well unless keep is 5.
    Statement keys = file_.Prepare(
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
        "  SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "
        "DELETE FROM keys WHERE id IN (SELECT id FROM sub) AND id <> ?2");
    keys.Int(1, target).Int(2, keep);
    if (const int rc = keys.Step(); rc != SQLITE_DONE) return FailSql(rc, "cannot delete keys");
    return write.Commit();
}

LONG Hive::RunInTransaction(const std::function<void()>& body) {
    // A nested call joins the outer transaction and returns ERROR_SUCCESS even if a write in its
    // body failed. The failure stays in transactionFailure_, and the outermost call returns it.
    if (depth_ > 0) {
        ++depth_;
        struct Leave {
            int& depth;
            // Runs also when the body throws, so the depth stays right for the outer call.
            ~Leave() { --depth; }
        } leave{depth_};
        body();
        return ERROR_SUCCESS;
    }
    if (const LONG status = file_.FollowReplacement(); status != ERROR_SUCCESS) return status;
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    // A read-only hive still gives the body one consistent view; its writes fail.
    const int rc = Exec(file_.Db(), file_.ReadOnly() ? "BEGIN" : "BEGIN IMMEDIATE");
    // A session add is a write like any other: it waits as long, and one that gets
    // through ends the short waits.
    if (!file_.ReadOnly()) file_.NoteWriteLock(rc);
    if (rc != SQLITE_OK) return FailSql(rc, "cannot begin a transaction");
    // From here on the methods called by the body join this transaction. The failure and the hooks
    // are reset so that nothing from an earlier one carries over.
    depth_ = 1;
    transactionFailure_ = ERROR_SUCCESS;
    afterCommit_.clear();
    struct Finish {
        Hive& r;
        bool done = false;
        ~Finish() {
            // Reached with done unset only when the body threw: the transaction is undone and its
            // hooks are dropped.
            if (done) return;
            r.depth_ = 0;
            r.afterCommit_.clear();
            Exec(r.file_.Db(), "ROLLBACK");
        }
    } finish{*this};
    body();
    finish.done = true;
    // Back to 0 before the commit and the hooks, so that a hook calling in again starts a
    // transaction of its own and does not join one that is over.
    depth_ = 0;

    LONG status = transactionFailure_;
    if (status == ERROR_SUCCESS) {
        if (const int rc = Exec(file_.Db(), "COMMIT"); rc != SQLITE_OK)
            status = FailSql(rc, "cannot commit a transaction");
    }
    // Still open when a failure in the body skipped the COMMIT, or when the COMMIT itself failed.
    // Where SQLite has already rolled back by itself, another ROLLBACK would be an error.
    if (!sqlite3_get_autocommit(file_.Db())) Exec(file_.Db(), "ROLLBACK");
    std::vector<hive::CommitHook> hooks;
    // Swapped out before running, because a hook that starts a transaction clears afterCommit_ and
    // would upset the loop. After a failure they are dropped unrun.
    hooks.swap(afterCommit_);
    if (status == ERROR_SUCCESS)
        for (const hive::CommitHook hook : hooks) hook();
    return status;
}

LONG Hive::RunOnConnection(bool write, const char* what, const std::function<int(sqlite3*)>& body) {
    if (const LONG status = Ready(); status != ERROR_SUCCESS) return status;
    if (write) {
        if (const LONG status = WriteAllowed(what); status != ERROR_SUCCESS) return status;
    }
    Transaction transaction(*this, write);
    if (transaction.Status() != ERROR_SUCCESS) return transaction.Status();
    const int rc = body(file_.Db());
    // All three codes count as success, so the body may simply return its last step's result. Any
    // other code leaves without a commit and what the body wrote is undone.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) return FailSql(rc, what);
    return transaction.Commit();
}

void Hive::AfterCommit(hive::CommitHook hook) {
    if (depth_ == 0) {
        hook();
        return;
    }
    // A hook registered three times in one transaction runs once, in the place of its first
    // registration.
    if (std::find(afterCommit_.begin(), afterCommit_.end(), hook) == afterCommit_.end())
        afterCommit_.push_back(hook);
}

void CloseHive() {
    // Like the functions below, this reaches the Hive only through Hive::Locked, which hands it to
    // the lambda.
    Hive::Locked([](Hive& r) { r.Close(); });
}

void SetHiveBusyTimeout(std::chrono::milliseconds timeout) {
    Hive::Locked([&](Hive& r) { r.SetBusyTimeout(timeout); });
}

LONG FollowHiveFile() {
    return Hive::Locked([](Hive& r) { return r.FollowFile(); });
}

bool HiveUnusable(std::string* path, std::string* reason) {
    return Hive::Locked([&](Hive& r) { return r.Unusable(path, reason); });
}

namespace hive {

LONG NewHandle(KeyId key, std::uint32_t* handle) {
    return Hive::Locked([&](Hive& r) { return r.NewHandle(key, handle); });
}
LONG KeyOfHandle(std::uint32_t handle, KeyId* key) {
    return Hive::Locked([&](Hive& r) { return r.KeyOfHandle(handle, key); });
}
LONG CloseHandle(std::uint32_t handle) {
    return Hive::Locked([&](Hive& r) { return r.CloseHandle(handle); });
}
LONG OpenKey(KeyId parent, const Path& path, KeyId* key) {
    return Hive::Locked([&](Hive& r) { return r.OpenKey(parent, path, key); });
}
LONG CreateKey(KeyId parent, const Path& path, KeyId* key, bool* created) {
    return Hive::Locked([&](Hive& r) { return r.CreateKey(parent, path, key, created); });
}
LONG GetValue(KeyId key, std::string_view name, Value* value) {
    return Hive::Locked([&](Hive& r) { return r.GetValue(key, name, value); });
}
LONG SetValue(KeyId key, std::string_view name, DWORD type, std::string_view data) {
    return Hive::Locked([&](Hive& r) { return r.SetValue(key, name, type, data); });
}
LONG DeleteValue(KeyId key, std::string_view name) {
    return Hive::Locked([&](Hive& r) { return r.DeleteValue(key, name); });
}
LONG GetNamedValue(KeyId key, std::string_view name, NamedValue* value) {
    return Hive::Locked(
        [&](Hive& r) { return r.GetValue(key, name, &value->value, &value->name); });
}
LONG ListSubKeys(KeyId key, std::vector<std::string>* names) {
    return Hive::Locked([&](Hive& r) { return r.ListSubKeys(key, names); });
}
LONG ListValues(KeyId key, std::vector<NamedValue>* values) {
    return Hive::Locked([&](Hive& r) { return r.ListValues(key, values); });
}
LONG KeyName(KeyId key, std::string* name) {
    return Hive::Locked([&](Hive& r) { return r.KeyName(key, name); });
}
LONG SubKeyAt(KeyId key, DWORD index, std::string* name) {
    return Hive::Locked([&](Hive& r) { return r.SubKeyAt(key, index, name); });
}
LONG ValueAt(KeyId key, DWORD index, NamedValue* value) {
    return Hive::Locked([&](Hive& r) { return r.ValueAt(key, index, value); });
}
LONG DeleteTree(KeyId key, const Path& path) {
    return Hive::Locked([&](Hive& r) { return r.DeleteTree(key, path); });
}
LONG RunInTransaction(const std::function<void()>& body) {
    // The body is given no Hive, so it works through these same functions and calls Hive::Locked
    // again from within this call.
    return Hive::Locked([&](Hive& r) { return r.RunInTransaction(body); });
}
void AfterCommit(CommitHook hook) {
    Hive::Locked([&](Hive& r) { r.AfterCommit(hook); });
}
void FailTransaction(LONG status) {
    Hive::Locked([&](Hive& r) { r.FailTransaction(status); });
}

LONG RunOnConnection(bool write, const char* what, const std::function<int(sqlite3*)>& body) {
    return Hive::Locked([&](Hive& r) { return r.RunOnConnection(write, what, body); });
}
Stamp ChangeStamp() {
    return Hive::Locked([](Hive& r) { return r.ChangeStamp(); });
}

}  // namespace hive
}  // namespace lt
