#pragma once
// Direct registry routines, for the first-run marker and the start-at-logon value.
// They show nothing, report no failure to the user and keep no state between calls.
#include <cstdint>
#include <string>
#include <variant>

#include "platform/registry.h"

namespace Reg1 {

// A text, a signed 32-bit number, or nothing.
using Value = std::variant<std::monostate, std::string, std::int32_t>;

inline constexpr DWORD kAccess = 0x3F;

void EnsureKey(HKEY root, const std::string& subKey);
LONG PutValue(HKEY key, const std::string& name, DWORD type, const Value& value);
LONG GetValue(HKEY key, const std::string& name, Value& value);
void StoreValue(HKEY root, const std::string& subKey, const std::string& name, const Value& value,
                DWORD type);
Value FetchValue(HKEY root, const std::string& subKey, const std::string& name);
void RemoveValue(HKEY root, const std::string& subKey, const std::string& name);

inline bool IsNothing(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

}  // namespace Reg1
