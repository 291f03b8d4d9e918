// Strict decoders for the tools' tests, independent of the tool's own: glibc's iconv.
#include "tests/tools/strict_decode.h"

#include <iconv.h>

#include <memory>
#include <vector>

namespace lt::test {
namespace {

// glibc fails with EILSEQ on a bad sequence and EINVAL on one cut short at the end.
std::optional<std::u32string> Decode(const char* from, std::string_view bytes) {
    const iconv_t cd = iconv_open("UTF-32LE", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    const std::unique_ptr<void, int (*)(iconv_t)> owned(cd, iconv_close);
    std::string in(bytes);
    std::vector<char> out(in.size() * 4 + 4);
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    std::u32string points;
    for (const char* p = out.data(); p + 4 <= outPtr; p += 4) {
        const auto byte = [&](int i) {
            return static_cast<char32_t>(static_cast<unsigned char>(p[i]));
        };
        points += byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    }
    return points;
}

}  // namespace

std::optional<std::u32string> StrictUtf16Le(std::string_view bytes) {
    return Decode("UTF-16LE", bytes);
}

std::optional<std::u32string> StrictUtf8(std::string_view bytes) {
    return Decode("UTF-8", bytes);
}

std::u32string OneReplacementPerRun(std::u32string_view text) {
    std::u32string out;
    for (const char32_t c : text)
        if (c != U'\uFFFD' || out.empty() || out.back() != U'\uFFFD') out += c;
    return out;
}

}  // namespace lt::test
