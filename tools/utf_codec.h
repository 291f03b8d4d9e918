#pragma once
// UTF-8 and UTF-16LE texts for .reg files.
#include <string>
#include <string_view>

namespace lt::regtool {

std::string Utf8ToUtf16Le(std::string_view text);
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace lt::regtool
