#pragma once
// The hive: the HKEY_CURRENT_USER tree in one SQLite file per user. registry.cpp
// turns the advapi32-style calls into these operations; each returns a Win32 status.
//
// Keys form a tree of names, values are (name, type, bytes) under a key; key and
// value names compare without regard to ASCII case and keep the case they were
// first written with. Every operation is one transaction, durable on return.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hive_stamp.h"
#include "platform/hive_types.h"
#include "platform/win32_types.h"

struct sqlite3;

namespace lt {

// Closes the hive file (the next call opens it again). Key handles stay valid as
// long as the file found then is the same one.
void CloseHive();

// How long a call waits for another running copy to finish its write (5 s unless set).
void SetHiveBusyTimeout(std::chrono::milliseconds timeout);

// Before a call that may write: when the file at the hive's path is no longer the one
// open (a backup restored over it by rename, or it was deleted), opens the one there
// now, and the key handles of the old one end. Nothing inside a transaction, whose
// file stays the one it began on.
LONG FollowHiveFile();

// Opens the hive when needed; true, with its path and why, when it cannot be used at all.
bool HiveUnusable(std::string* path, std::string* reason);

namespace hive {

// Open-key handles: small non-zero numbers for keys of the hive, below the predefined
// keys. A handle ends with the file it was opened in.
LONG NewHandle(KeyId key, std::uint32_t* handle);
LONG KeyOfHandle(std::uint32_t handle, KeyId* key);
LONG CloseHandle(std::uint32_t handle);

// The key at path below parent. Opening never creates.
LONG OpenKey(KeyId parent, const Path& path, KeyId* key);
// The key at path below parent, making every missing key along it.
LONG CreateKey(KeyId parent, const Path& path, KeyId* key, bool* created);

LONG GetValue(KeyId key, std::string_view name, Value* value);
// The value with its name as stored.
LONG GetNamedValue(KeyId key, std::string_view name, NamedValue* value);
// Stores type and bytes; storing what is already there writes nothing.
LONG SetValue(KeyId key, std::string_view name, DWORD type, std::string_view data);
LONG DeleteValue(KeyId key, std::string_view name);

// Sub-keys and values in name order (ASCII case ignored); ERROR_NO_MORE_ITEMS past the end.
LONG SubKeyAt(KeyId key, DWORD index, std::string* name);
LONG ValueAt(KeyId key, DWORD index, NamedValue* value);
// All of them at once, in the same order, in one pass over the key.
LONG ListSubKeys(KeyId key, std::vector<std::string>* names);
LONG ListValues(KeyId key, std::vector<NamedValue>* values);
// The key's name as stored.
LONG KeyName(KeyId key, std::string* name);

// Removes the key at path below key with everything under it; an empty path
// removes everything under key and keeps the key itself.
LONG DeleteTree(KeyId key, const Path& path);

// Runs body inside one write transaction that every operation it makes joins.
LONG RunInTransaction(const std::function<void()>& body);

// Fails the transaction running now, if any, with status: it will not commit.
void FailTransaction(LONG status);

// Runs hook once the transaction running now has committed, never when it is rolled
// back, and at once when none is running. Asked again before that commit, it still
// runs once.
void AfterCommit(CommitHook hook);

// The stamp of the hive as it stands (see Stamp).
Stamp ChangeStamp();

// For the tables kept beside the key tree (the call history): runs body on the hive's
// connection, inside the transaction running now, else in one of its own (a write
// transaction when write is true). body gives an SQLite result; a failure fails the
// whole transaction, as a failed write of a value does. what names the job in the log.
LONG RunOnConnection(bool write, const char* what, const std::function<int(sqlite3* db)>& body);

}  // namespace hive
}  // namespace lt
