// Reading a .reg file never crashes on any bytes, the encoder writes UTF-16 the decoder
// reads whatever text it is given, and what it writes of UTF-8 reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/reg_file.h"

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) return false;
        char32_t cp = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto text = lt::regtool::DecodeRegFile(bytes);
    if (!text) return 0;
    std::string error;
    lt::regtool::CheckRegText(*text, &error);
    const auto again = lt::regtool::DecodeRegFile(lt::regtool::EncodeRegFile(*text));
    if (!again) std::abort();
    if (!ValidUtf8(*text)) return 0;
    // The encoder writes CR LF lines; compare with the line ends made alike.
    auto plain = [](std::string s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
        return out;
    };
    if (plain(*again) != plain(*text)) std::abort();
    return 0;
}
