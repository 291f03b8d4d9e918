// Number text never crashes on any input, and what Text writes Parse reads back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "settings/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto v = lt::Parse(text)) {
        if (!std::isfinite(*v)) std::abort();
        const auto back = lt::Parse(lt::Text(*v));
        if (!back || lt::Text(*back) != lt::Text(*v)) std::abort();
    }
    if (size >= sizeof(double)) {
        double d;
        std::memcpy(&d, data, sizeof d);
        if (std::isfinite(d)) {
            const auto back = lt::Parse(lt::Text(d));
            // Text keeps 15 significant digits: reading it back must give the same text.
            if (!back || lt::Text(*back) != lt::Text(d)) std::abort();
        }
    }
    return 0;
}
