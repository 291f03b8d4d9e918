#pragma once
// Small text helpers of linetick-reg: ASCII case as the hive ignores it, trimming, joining.
#include <string>
#include <string_view>
#include <vector>

namespace lt::regtool {

char Lower(char c);
// Equal, or starting with prefix, when ASCII case is ignored.
bool EqualNoCase(std::string_view a, std::string_view b);
bool StartsNoCase(std::string_view text, std::string_view prefix);

std::string Join(const std::vector<std::string>& parts, std::string_view separator);
// Without blanks and tabs at either end, nor a carriage return at the end.
std::string_view Trim(std::string_view text);

}  // namespace lt::regtool
