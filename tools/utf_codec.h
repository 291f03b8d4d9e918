#pragma once
// UTF-8 and UTF-16LE texts for .reg files and the hive, converted strictly through Qt.
//
// Strict UTF-8 has no overlong forms, no encoded surrogates, nothing past U+10FFFF
// and no sequence cut short or byte out of place. Where a text is not, each byte
// of a bad sequence is written as U+FFFD and never as any other character.
#include <optional>
#include <string>
#include <string_view>

namespace lt::regtool {

bool IsUtf8(std::string_view text);

// The text with each bad sequence as U+FFFD; a text that is UTF-8 comes back as it is.
std::string RepairedUtf8(std::string_view text);

// The text in UTF-16LE without a byte-order mark, each bad sequence as U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text);

// UTF-16LE bytes as UTF-8; nothing when they are not UTF-16 (a lone surrogate, an odd byte).
std::optional<std::string> Utf16LeToUtf8(std::string_view bytes);

}  // namespace lt::regtool
