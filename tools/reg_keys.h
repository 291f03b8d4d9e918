#pragma once
// The hive's keys as linetick-reg walks them: key names, open keys, subkeys and values.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace lt::regtool {

inline constexpr std::string_view kRootName = "HKEY_CURRENT_USER";
inline constexpr DWORD kAccess = KEY_ALL_ACCESS;

// An open key, closed when it goes.
class Key {
  public:
    Key() = default;
    explicit Key(HKEY handle) : handle_(handle) {}
    Key(Key&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
    Key& operator=(Key&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Key() {
        if (handle_) RegCloseKey(handle_);
    }
    HKEY Get() const { return handle_; }

  private:
    HKEY handle_ = 0;
};

using Entry = lt::RegEntry;

// How deep a key may lie below HKEY_CURRENT_USER, as in Windows' registry: import and
// add make no key deeper, and query /s and export walk no deeper.
inline constexpr std::size_t kMaxDepth = 512;
// What a walk gives when it meets a key deeper than that, and what it then says.
// (Bit 29 marks a status of the program's own, never one of the registry's.)
inline constexpr LONG kTooDeep = 0x20000001;
// which names the key: "A key", "The key", "the key".
std::string TooDeepText(const char* which);

// The path below HKEY_CURRENT_USER of a key name that starts with HKCU or
// HKEY_CURRENT_USER (any case); nothing for another root.
std::optional<std::vector<std::string>> ParseKeyName(std::string_view keyName);

// The names of key's subkeys, in name order, read in one pass.
LONG SubKeys(HKEY key, std::vector<std::string>* names);

// Runs visit(child, name) for each of the subkeys, opened in turn; stops at the first failure.
template <class Visit>
LONG EachSubKey(HKEY key, const std::vector<std::string>& names, Visit&& visit) {
    for (const std::string& s : names) {
        HKEY child = 0;
        if (const LONG status = RegOpenKeyExA(key, s.c_str(), 0, kAccess, &child);
            status != ERROR_SUCCESS)
            return status;
        const Key owned(child);
        if (const LONG status = visit(child, s); status != ERROR_SUCCESS) return status;
    }
    return ERROR_SUCCESS;
}

// Every value of key, in name order, read in one pass.
LONG Values(HKEY key, std::vector<Entry>* entries);

// The value with its name as stored.
LONG ReadValue(HKEY key, const std::string& name, Entry* entry);

// Opens the key at path and gives its full name with the case of the stored names.
LONG OpenStored(const std::vector<std::string>& path, Key* key, std::string* fullName);

// The key's handle, or HKEY_CURRENT_USER for the root, which is never opened.
HKEY HandleOf(const Key& key);

// The message for a registry status, as printed after "ERROR: ".
std::string StatusText(LONG status);

// A value as messages name it: its name in double quotes, with U+FFFD for what is
// not UTF-8, or (Default) for the unnamed one.
std::string ValueLabel(std::string_view name);

}  // namespace lt::regtool
