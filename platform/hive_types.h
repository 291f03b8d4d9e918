#pragma once
// The names and records the hive's calls speak in: keys, paths, values, commit hooks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_types.h"

namespace lt::hive {

using KeyId = std::int64_t;
using Path = std::vector<std::string_view>;

inline constexpr KeyId kRootKey = 1;

struct Value {
    DWORD type = 0;
    std::string data;  // the stored bytes
};

struct NamedValue {
    std::string name;
    Value value;
};

// Run once the outer transaction has committed.
using CommitHook = void (*)();

}  // namespace lt::hive
