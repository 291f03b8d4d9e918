#pragma once
// .reg files: a key's tree written as regedit exports it, and such a file read back in.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace lt::regtool {

// The text of an export of the key named keyName (its tree) in the
// "Windows Registry Editor Version 5.00" form, before it is encoded. A stored name or
// text that is not UTF-8 is written with U+FFFD for each bad sequence, and a line
// in *warnings names it. kTooDeep when the tree goes deeper than kMaxDepth.
LONG ExportText(const std::string& keyName, std::string* text, std::vector<std::string>* warnings);
// Decodes a .reg file: UTF-16LE with its byte-order mark, or UTF-8 with or without one.
// Nothing for UTF-16BE, nor for UTF-16LE that is not UTF-16 all through; then *error
// says why, and which line.
std::optional<std::string> DecodeRegFile(std::string_view bytes, std::string* error = nullptr);
// Encodes text as Windows writes .reg files: UTF-16LE with a byte-order mark, CR LF lines.
std::string EncodeRegFile(std::string_view text);
// Reads the decoded text of a .reg file without changing anything: how many changes
// it holds, or nothing with *error telling which line and why. Key names, value names
// and texts must be UTF-8.
std::optional<std::size_t> CheckRegText(std::string_view text, std::string* error);
// Applies the decoded text of a .reg file, all of it or, on failure, nothing; then
// *error tells which line and why.
LONG ImportText(std::string_view text, std::string* error);

}  // namespace lt::regtool
