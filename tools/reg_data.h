#pragma once
// Values' data for linetick-reg: type names, data as text and back, numbers and hex.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace lt::regtool {

inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_QWORD = 11;

// "REG_SZ", "REG_DWORD", ...; and back (any case).
std::string TypeName(DWORD type);
std::optional<DWORD> TypeOfName(std::string_view name);

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ: data that is text, kept in UTF-8.
bool IsText(DWORD type);

// The data column of a query row: text as it is, numbers as 0x hex, other
// types as hex bytes, several texts joined by \0.
std::string DataText(DWORD type, std::string_view bytes);

// The bytes that add stores for /d text: texts without a terminating NUL,
// numbers in decimal or 0x hex, binary as hex digits. Nothing when text does not fit.
std::optional<std::string> DataBytes(DWORD type, std::string_view text,
                                     std::string_view separator = "\\0");

// A number in decimal, or in hex after 0x, of at most max; nothing for anything else.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max);

// The lowest bytes of value, lowest first; and back.
std::string LittleEndian(std::uint64_t value, int bytes);
std::uint64_t FromLittleEndian(std::string_view bytes);

}  // namespace lt::regtool
