#pragma once
// Strict decoders for the tools' tests, independent of the tool's own: glibc's iconv.
#include <optional>
#include <string>
#include <string_view>

namespace lt::test {

// The code points of the bytes; nothing for anything that is not UTF-16LE or
// UTF-8 throughout (a lone or encoded surrogate, an overlong form, a cut sequence).
std::optional<std::u32string> StrictUtf16Le(std::string_view bytes);
std::optional<std::u32string> StrictUtf8(std::string_view bytes);

// The text with each run of U+FFFD made one, to compare without minding how many
// replacements a bad sequence became.
std::u32string OneReplacementPerRun(std::u32string_view text);

}  // namespace lt::test
