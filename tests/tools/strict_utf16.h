#pragma once
// A strict UTF-16LE decoder for the tools' tests, independent of the tool's own (glibc's iconv).
#include <optional>
#include <string>
#include <string_view>

namespace lt::test {

// The code points of UTF-16LE bytes; nothing for a lone surrogate or a cut unit.
std::optional<std::u32string> StrictUtf16Le(std::string_view bytes);

// The text with each run of U+FFFD made one, to compare without minding how many
// replacements a bad sequence became.
std::u32string OneReplacementPerRun(std::u32string_view text);

}  // namespace lt::test
