#pragma once
// The per-user registry, kept in one SQLite file (the hive) under
// $XDG_CONFIG_HOME/linetick/registry.db. Same calls and status codes as advapi32.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32_types.h"

using HKEY = std::uint32_t;

inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD KEY_QUERY_VALUE = 0x0001;
inline constexpr DWORD KEY_SET_VALUE = 0x0002;
inline constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr DWORD KEY_NOTIFY = 0x0010;
inline constexpr DWORD KEY_CREATE_LINK = 0x0020;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, const char* lpClass,
                     DWORD dwOptions, DWORD samDesired, const void* lpSecurityAttributes,
                     HKEY* phkResult, DWORD* lpdwDisposition);
LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, DWORD samDesired,
                   HKEY* phkResult);
LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData);
LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, const char* lpValueName);
LONG RegCloseKey(HKEY hKey);

// For the settings tool: walking and removing keys.
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD* lpReserved,
                   char* lpClass, DWORD* lpcchClass, void* lpftLastWriteTime);
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName,
                   DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
LONG RegDeleteTreeA(HKEY hKey, const char* lpSubKey);

namespace lt {
// Runs body with every registry call it makes inside one transaction of the hive,
// so a read and the write that depends on it cannot interleave with another
// running copy. Nested calls join the outer transaction. Returns the commit status.
// A call inside that the store fails, or that refuses its arguments
// (ERROR_INVALID_PARAMETER), fails the whole transaction: nothing of it is kept.
LONG RegRunInTransaction(const std::function<void()>& body);

// A stamp of the hive: two stamps are equal only when nothing was committed to it in
// between, by this process or another. Lets a window that keeps settings in step skip
// re-reading them while nothing has changed.
struct RegStamp {
    std::int64_t file = 0;    // which opening of the hive
    std::int64_t others = 0;  // commits by other connections
    std::int64_t own = 0;     // rows this connection changed
    bool operator==(const RegStamp&) const = default;
};
RegStamp RegChangeStamp();

// Why the hive cannot be used at all, found by trying to open it: then no setting is
// read or kept. Nothing when it can be used, if only for reading, or is only held by
// another program for the moment.
struct StoreProblem {
    std::string path;
    std::string reason;  // "Permission denied", "it is a symbolic link", ...
};
std::optional<StoreProblem> HiveProblem();

// For the settings tool, which lists whole keys: where RegEnumKeyExA and RegEnumValueA
// take one step per item, these read a key's values or sub-keys in one pass, in the
// same order (names compared without regard to ASCII case).
struct RegEntry {
    std::string name;  // as stored
    DWORD type = REG_NONE;
    std::string data;
};
LONG RegListValues(HKEY hKey, std::vector<RegEntry>* values);
LONG RegListSubKeys(HKEY hKey, std::vector<std::string>* names);
// One value, with its name as stored.
LONG RegQueryStoredValue(HKEY hKey, const char* lpValueName, RegEntry* value);
// The key's own name as stored; empty for HKEY_CURRENT_USER.
LONG RegStoredKeyName(HKEY hKey, std::string* name);
}  // namespace lt
