#pragma once
// The hive's one object, shared by the files that make up the hive; private to them.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hive_file.h"
#include "platform/hive_sql.h"
#include "platform/hive_stamp.h"
#include "platform/hive_types.h"

namespace lt {

// The hive itself. The one open hive file and the table of open key handles stand
// in for the operating system's registry, so they live here, once per process.
class Hive {
  public:
    // Runs f on the one hive, keeping other threads' calls out until it returns.
    template <class F>
    static auto Locked(F&& f) {
        Hive& hive = Instance();
        const std::lock_guard lock(hive.mutex_);
        return f(hive);
    }

    // Opens the hive for the current environment when needed. Inside a transaction
    // the hive stays the one the transaction began on.
    LONG Ready();
    void Close();
    void SetBusyTimeout(std::chrono::milliseconds timeout) { file_.SetBusyTimeout(timeout); }
    LONG FollowFile() { return depth_ > 0 ? ERROR_SUCCESS : file_.FollowReplacement(); }
    bool Unusable(std::string* path, std::string* reason) {
        return Ready() != ERROR_SUCCESS && file_.Problem(path, reason);
    }

    LONG NewHandle(hive::KeyId key, std::uint32_t* handle);
    LONG KeyOfHandle(std::uint32_t handle, hive::KeyId* key);
    LONG CloseHandle(std::uint32_t handle);

    LONG OpenKey(hive::KeyId parent, const hive::Path& path, hive::KeyId* key);
    LONG CreateKey(hive::KeyId parent, const hive::Path& path, hive::KeyId* key, bool* created);
    LONG GetValue(hive::KeyId key, std::string_view name, hive::Value* value,
                  std::string* storedName = nullptr);
    LONG SetValue(hive::KeyId key, std::string_view name, DWORD type, std::string_view data);
    LONG DeleteValue(hive::KeyId key, std::string_view name);
    LONG SubKeyAt(hive::KeyId key, DWORD index, std::string* name);
    LONG ValueAt(hive::KeyId key, DWORD index, hive::NamedValue* value);
    LONG ListSubKeys(hive::KeyId key, std::vector<std::string>* names);
    LONG ListValues(hive::KeyId key, std::vector<hive::NamedValue>* values);
    LONG KeyName(hive::KeyId key, std::string* name);
    LONG DeleteTree(hive::KeyId key, const hive::Path& path);
    LONG RunInTransaction(const std::function<void()>& body);
    LONG RunOnConnection(bool write, const char* what, const std::function<int(sqlite3*)>& body);
    void AfterCommit(hive::CommitHook hook);
    void FailTransaction(LONG status) {
        if (depth_ > 0 && transactionFailure_ == ERROR_SUCCESS) transactionFailure_ = status;
    }
    hive::Stamp ChangeStamp() {
        // A hive that cannot be read never gives the same stamp twice.
        if (Ready() != ERROR_SUCCESS) return stamp_.Unreadable();
        return stamp_.Read(file_);
    }

  private:
    // Not in Locked itself: each instance of a template has statics of its own.
    static Hive& Instance() {
        static Hive hive;
        return hive;
    }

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

    LONG FailSql(int rc, const char* what);
    LONG Fail(LONG status, const char* what);
    // Writes may not run on a read-only hive, nor in a transaction that has failed.
    LONG WriteAllowed(const char* what);

    int FindChild(hive::KeyId parent, std::string_view name, hive::KeyId* child);
    int KeyExists(hive::KeyId key, bool* exists);
    LONG Resolve(hive::KeyId parent, const hive::Path& path, hive::KeyId* key);
    LONG MissingIn(hive::KeyId key, LONG missing);

    std::recursive_mutex mutex_;
    HiveFile file_;
    HiveStamp stamp_;

    int depth_ = 0;
    LONG transactionFailure_ = ERROR_SUCCESS;
    // Run once the outer transaction has committed.
    std::vector<hive::CommitHook> afterCommit_;

    struct Handle {
        hive::KeyId key;
        std::int64_t generation;  // of the file it was opened in
    };
    std::map<std::uint32_t, Handle> handles_;
    std::uint32_t nextHandle_ = 1;
};

}  // namespace lt
