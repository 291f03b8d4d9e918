#pragma once
// linetick-reg: the settings store from the command line, in the manner of reg.exe.
//
//   linetick-reg query  KEY [/v NAME | /ve] [/s]
//   linetick-reg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   linetick-reg delete KEY [/v NAME | /ve | /va] [/f]
//   linetick-reg export KEY FILE [/y]
//   linetick-reg import FILE
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace lt::regtool {

inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_QWORD = 11;

// Runs one command (the arguments after the program's name). Output goes to out,
// a failure is one line on err. Returns the exit status: 0 on success, else 1.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string Usage();

// The path below HKEY_CURRENT_USER of a key name that starts with HKCU or
// HKEY_CURRENT_USER (any case); nothing for another root.
std::optional<std::vector<std::string>> ParseKeyName(std::string_view keyName);

// "REG_SZ", "REG_DWORD", ...; and back (any case).
std::string TypeName(DWORD type);
std::optional<DWORD> TypeOfName(std::string_view name);

// The data column of a query row: text as it is, numbers as 0x hex, other
// types as hex bytes, several texts joined by \0.
std::string DataText(DWORD type, std::string_view bytes);

// The bytes that add stores for /d text: texts without a terminating NUL,
// numbers in decimal or 0x hex, binary as hex digits. Nothing when text does not fit.
std::optional<std::string> DataBytes(DWORD type, std::string_view text,
                                     std::string_view separator = "\\0");

// The message for a registry status, as printed after "ERROR: ".
std::string StatusText(LONG status);

// .reg files: the text of an export of the key named keyName (its tree) in the
// "Windows Registry Editor Version 5.00" form, before it is encoded.
LONG ExportText(const std::string& keyName, std::string* text);
// Decodes a .reg file: UTF-16LE with its byte-order mark, or UTF-8 with or without one.
std::optional<std::string> DecodeRegFile(std::string_view bytes);
// Encodes text as Windows writes .reg files: UTF-16LE with a byte-order mark, CR LF lines.
std::string EncodeRegFile(std::string_view text);
// Reads the decoded text of a .reg file without changing anything: how many changes
// it holds, or nothing with *error telling which line and why.
std::optional<std::size_t> CheckRegText(std::string_view text, std::string* error);
// Applies the decoded text of a .reg file. On failure *error tells which line and why.
LONG ImportText(std::string_view text, std::string* error);

}  // namespace lt::regtool
