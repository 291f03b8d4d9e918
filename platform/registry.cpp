// The advapi32 calls over the hive: argument checks, handles, buffer sizes, the Run mirror.
//
// Buffers follow Win32: a query with no data buffer reports the type and size; a
// short buffer gives ERROR_MORE_DATA with the needed size in *lpcbData. Text values
// come back as the bytes stored (the program stores them without a NUL); when the
// buffer has room beyond them a NUL is added after a text that lacks one, and not
// counted. For the enumerations, a short name buffer gives ERROR_MORE_DATA with the
// name's length (without its NUL) in the count. Access masks and options are
// accepted and not enforced: there is one user and one hive.
//
// The Run value "Linetick" is mirrored as the autostart entry here, after every call
// that may have changed it has committed.
//
// A call that may write first makes sure the hive open is still the file at its path
// (FollowHiveFile), so that it never writes to a file replaced or deleted meanwhile;
// reads go on in the file open.
#include "platform/registry.h"

#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/autostart.h"
#include "platform/hive.h"
#include "platform/log.h"

namespace {

using lt::hive::KeyId;
using lt::hive::Path;

constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxValueName = 16383;

constexpr std::string_view kRunKeyPath[] = {"Software", "Microsoft", "Windows", "CurrentVersion",
                                            "Run"};
constexpr std::string_view kRunValueName = "Linetick";

// The predefined key is the root of the hive; every other handle is one the hive gave.
LONG KeyOf(HKEY hKey, KeyId* key) {
    if (hKey == HKEY_CURRENT_USER) {
        *key = lt::hive::kRootKey;
        return ERROR_SUCCESS;
    }
    return lt::hive::KeyOfHandle(hKey, key);
}

// The key a call that may write goes to, in the file now at the hive's path.
LONG WriteKeyOf(HKEY hKey, KeyId* key) {
    if (const LONG status = lt::FollowHiveFile(); status != ERROR_SUCCESS) return status;
    return KeyOf(hKey, key);
}

// Key paths are names joined by backslashes; empty names (a leading, trailing or
// doubled backslash) are skipped.
LONG SplitPath(const char* subKey, Path* path) {
    if (!subKey) return ERROR_SUCCESS;
    std::string_view rest(subKey);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\\');
        const std::string_view name = rest.substr(0, end);
        if (name.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
        if (!name.empty()) path->push_back(name);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return ERROR_SUCCESS;
}

LONG ValueName(const char* name, std::string_view* out) {
    *out = name ? std::string_view(name) : std::string_view();
    return out->size() > kMaxValueName ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Copies a value's bytes out the Win32 way.
LONG CopyData(const lt::hive::Value& value, BYTE* data, DWORD* size) {
    const auto needed = static_cast<DWORD>(value.data.size());
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(data, value.data.data(), needed);
    if (IsText(value.type) && *size > needed && (needed == 0 || value.data.back() != '\0'))
        data[needed] = 0;
    *size = needed;
    return ERROR_SUCCESS;
}

LONG CopyName(const std::string& name, char* buffer, DWORD* count) {
    if (name.size() + 1 > *count) {
        *count = static_cast<DWORD>(name.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *count = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// No exception leaves the layer; answers other than success are logged for
// debugging (failures of the store itself are logged as warnings where they arise).
template <class F>
LONG Call(const char* call, F&& f) {
    LONG status = ERROR_SUCCESS;
    try {
        status = f();
    } catch (const std::bad_alloc&) {
        status = ERROR_NOT_ENOUGH_MEMORY;
        qCWarning(lcRegistry) << call << "ran out of memory";
    } catch (...) {
        status = ERROR_REGISTRY_IO_FAILED;
        qCWarning(lcRegistry) << call << "failed unexpectedly";
    }
    if (status != ERROR_SUCCESS) qCDebug(lcRegistry) << call << "returned" << status;
    // A call refused inside a transaction leaves the transaction's work unfinished:
    // none of it is kept (an import of a file with one bad name changes nothing).
    if (status == ERROR_INVALID_PARAMETER) lt::hive::FailTransaction(status);
    return status;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Whether the value name under key is the Run value "Linetick".
bool IsRunValue(KeyId key, std::string_view name) {
    if (!EqualNoCase(name, kRunValueName)) return false;
    const Path path(std::begin(kRunKeyPath), std::end(kRunKeyPath));
    KeyId run = 0;
    return lt::hive::OpenKey(lt::hive::kRootKey, path, &run) == ERROR_SUCCESS && run == key;
}

// Makes the autostart entry match the Run value as committed: a text is the command
// line, anything else or nothing at all removes the entry.
void MirrorRunValue() {
    const Path path(std::begin(kRunKeyPath), std::end(kRunKeyPath));
    KeyId run = 0;
    lt::hive::Value value;
    LONG status = lt::hive::OpenKey(lt::hive::kRootKey, path, &run);
    if (status == ERROR_SUCCESS) status = lt::hive::GetValue(run, kRunValueName, &value);
    if (status == ERROR_SUCCESS && value.type == REG_SZ) {
        while (!value.data.empty() && value.data.back() == '\0') value.data.pop_back();
        lt::MirrorRunValue(value.data);
    } else if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        lt::MirrorRunValue(std::nullopt);
    }
}

// The Run value may have changed: the entry follows once that is committed. A set
// that stored nothing new still counts, so that a missing entry comes back.
void RunValueTouched() {
    lt::hive::AfterCommit(&MirrorRunValue);
}

LONG OpenOrCreate(HKEY hKey, const char* lpSubKey, bool create, HKEY* phkResult,
                  DWORD* lpdwDisposition) {
    if (phkResult) *phkResult = 0;
    KeyId parent = 0;
    if (const LONG status = create ? WriteKeyOf(hKey, &parent) : KeyOf(hKey, &parent);
        status != ERROR_SUCCESS)
        return status;
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    Path path;
    if (const LONG status = SplitPath(lpSubKey, &path); status != ERROR_SUCCESS) return status;
    KeyId key = 0;
    bool created = false;
    const LONG status = create ? lt::hive::CreateKey(parent, path, &key, &created)
                               : lt::hive::OpenKey(parent, path, &key);
    if (status != ERROR_SUCCESS) return status;
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return lt::hive::NewHandle(key, phkResult);
}

}  // namespace

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD /*Reserved*/, const char* /*lpClass*/,
                     DWORD /*dwOptions*/, DWORD /*samDesired*/,
                     const void* /*lpSecurityAttributes*/, HKEY* phkResult,
                     DWORD* lpdwDisposition) {
    return Call("RegCreateKeyExA",
                [&] { return OpenOrCreate(hKey, lpSubKey, true, phkResult, lpdwDisposition); });
}

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD /*ulOptions*/, DWORD /*samDesired*/,
                   HKEY* phkResult) {
    return Call("RegOpenKeyExA",
                [&] { return OpenOrCreate(hKey, lpSubKey, false, phkResult, nullptr); });
}

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData) {
    return Call("RegQueryValueExA", [&] {
        KeyId key = 0;
        LONG status = KeyOf(hKey, &key);
        if (status != ERROR_SUCCESS) return status;
        if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
        std::string_view name;
        if ((status = ValueName(lpValueName, &name)) != ERROR_SUCCESS) return status;
        lt::hive::Value value;
        if ((status = lt::hive::GetValue(key, name, &value)) != ERROR_SUCCESS) return status;
        if (lpType) *lpType = value.type;
        return CopyData(value, lpData, lpcbData);
    });
}

LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD /*Reserved*/, DWORD dwType,
                    const BYTE* lpData, DWORD cbData) {
    return Call("RegSetValueExA", [&] {
        KeyId key = 0;
        LONG status = WriteKeyOf(hKey, &key);
        if (status != ERROR_SUCCESS) return status;
        if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
        std::string_view name;
        if ((status = ValueName(lpValueName, &name)) != ERROR_SUCCESS) return status;
        const std::string_view data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
        status = lt::hive::SetValue(key, name, dwType, data);
        if (status == ERROR_SUCCESS && IsRunValue(key, name)) RunValueTouched();
        return status;
    });
}

LONG RegDeleteValueA(HKEY hKey, const char* lpValueName) {
    return Call("RegDeleteValueA", [&] {
        KeyId key = 0;
        LONG status = WriteKeyOf(hKey, &key);
        if (status != ERROR_SUCCESS) return status;
        std::string_view name;
        if ((status = ValueName(lpValueName, &name)) != ERROR_SUCCESS) return status;
        status = lt::hive::DeleteValue(key, name);
        // A Run value already missing still leaves no entry behind.
        if ((status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) && IsRunValue(key, name))
            RunValueTouched();
        return status;
    });
}

LONG RegCloseKey(HKEY hKey) {
    return Call("RegCloseKey", [&] {
        return hKey == HKEY_CURRENT_USER ? ERROR_SUCCESS : lt::hive::CloseHandle(hKey);
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD* lpReserved,
                   char* lpClass, DWORD* lpcchClass, void* /*lpftLastWriteTime*/) {
    return Call("RegEnumKeyExA", [&] {
        KeyId key = 0;
        LONG status = KeyOf(hKey, &key);
        if (status != ERROR_SUCCESS) return status;
        if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
        std::string name;
        if ((status = lt::hive::SubKeyAt(key, dwIndex, &name)) != ERROR_SUCCESS) return status;
        // Keys have no class.
        if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = '\0';
        if (lpcchClass) *lpcchClass = 0;
        return CopyName(name, lpName, lpcchName);
    });
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName,
                   DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
    return Call("RegEnumValueA", [&] {
        KeyId key = 0;
        LONG status = KeyOf(hKey, &key);
        if (status != ERROR_SUCCESS) return status;
        if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData))
            return ERROR_INVALID_PARAMETER;
        lt::hive::NamedValue value;
        if ((status = lt::hive::ValueAt(key, dwIndex, &value)) != ERROR_SUCCESS) return status;
        if (lpType) *lpType = value.value.type;
        const LONG nameStatus = CopyName(value.name, lpValueName, lpcchValueName);
        if (nameStatus != ERROR_SUCCESS) {
            if (lpcbData) *lpcbData = static_cast<DWORD>(value.value.data.size());
            return nameStatus;
        }
        return CopyData(value.value, lpData, lpcbData);
    });
}

LONG RegDeleteTreeA(HKEY hKey, const char* lpSubKey) {
    return Call("RegDeleteTreeA", [&] {
        KeyId key = 0;
        LONG status = WriteKeyOf(hKey, &key);
        if (status != ERROR_SUCCESS) return status;
        Path path;
        if ((status = SplitPath(lpSubKey, &path)) != ERROR_SUCCESS) return status;
        status = lt::hive::DeleteTree(key, path);
        // The Run key may have gone with the tree.
        if (status == ERROR_SUCCESS) RunValueTouched();
        return status;
    });
}

namespace lt {

LONG RegRunInTransaction(const std::function<void()>& body) {
    // Exceptions thrown by body are the caller's own and pass through, after the
    // transaction has been rolled back.
    const LONG status = hive::RunInTransaction(body);
    if (status != ERROR_SUCCESS) qCDebug(lcRegistry) << "transaction returned" << status;
    return status;
}

RegStamp RegChangeStamp() {
    const hive::Stamp stamp = hive::ChangeStamp();
    return RegStamp{stamp.file, stamp.others, stamp.own};
}

std::optional<StoreProblem> HiveProblem() {
    StoreProblem problem;
    if (!HiveUnusable(&problem.path, &problem.reason)) return std::nullopt;
    return problem;
}

LONG RegListValues(HKEY hKey, std::vector<RegEntry>* values) {
    return Call("RegListValues", [&] {
        KeyId key = 0;
        if (const LONG status = KeyOf(hKey, &key); status != ERROR_SUCCESS) return status;
        if (!values) return ERROR_INVALID_PARAMETER;
        std::vector<hive::NamedValue> stored;
        if (const LONG status = hive::ListValues(key, &stored); status != ERROR_SUCCESS)
            return status;
        values->clear();
        values->reserve(stored.size());
        for (hive::NamedValue& v : stored)
            values->push_back({std::move(v.name), v.value.type, std::move(v.value.data)});
        return ERROR_SUCCESS;
    });
}

LONG RegListSubKeys(HKEY hKey, std::vector<std::string>* names) {
    return Call("RegListSubKeys", [&] {
        KeyId key = 0;
        if (const LONG status = KeyOf(hKey, &key); status != ERROR_SUCCESS) return status;
        if (!names) return ERROR_INVALID_PARAMETER;
        names->clear();
        return hive::ListSubKeys(key, names);
    });
}

LONG RegQueryStoredValue(HKEY hKey, const char* lpValueName, RegEntry* value) {
    return Call("RegQueryStoredValue", [&] {
        KeyId key = 0;
        LONG status = KeyOf(hKey, &key);
        if (status != ERROR_SUCCESS) return status;
        if (!value) return ERROR_INVALID_PARAMETER;
        std::string_view name;
        if ((status = ValueName(lpValueName, &name)) != ERROR_SUCCESS) return status;
        hive::NamedValue stored;
        if ((status = hive::GetNamedValue(key, name, &stored)) != ERROR_SUCCESS) return status;
        *value = {std::move(stored.name), stored.value.type, std::move(stored.value.data)};
        return ERROR_SUCCESS;
    });
}

LONG RegStoredKeyName(HKEY hKey, std::string* name) {
    return Call("RegStoredKeyName", [&] {
        if (!name) return ERROR_INVALID_PARAMETER;
        name->clear();
        if (hKey == HKEY_CURRENT_USER) return ERROR_SUCCESS;
        KeyId key = 0;
        if (const LONG status = KeyOf(hKey, &key); status != ERROR_SUCCESS) return status;
        return hive::KeyName(key, name);
    });
}

}  // namespace lt
