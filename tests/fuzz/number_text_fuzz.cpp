// Number text never crashes on any input, reads a text alike under a decimal-comma and a
// full-stop locale, and what Text writes under either locale Parse reads back under both.
#include <QLocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "settings/number_text.h"

namespace {

const QLocale& Locale(int i) {
    static const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedKingdom),
                                      QLocale(QLocale::German, QLocale::Germany)};
    return locales[i];
}
constexpr int kLocales = 2;

// The value's text under each locale reads back, under each locale, as a number whose
// text is the same again.
void CheckRoundTrip(double v) {
    QString written[kLocales];
    for (int w = 0; w < kLocales; ++w) {
        QLocale::setDefault(Locale(w));
        written[w] = lt::Text(v);
    }
    for (int r = 0; r < kLocales; ++r) {
        QLocale::setDefault(Locale(r));
        for (const QString& text : written) {
            const std::optional<double> back = lt::Parse(text);
            if (!back || lt::Text(*back) != written[r]) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::optional<double> parsed[kLocales];
    for (int i = 0; i < kLocales; ++i) {
        QLocale::setDefault(Locale(i));
        parsed[i] = lt::Parse(text);
    }
    if (parsed[0] != parsed[1]) std::abort();
    if (const auto v = parsed[0]) {
        if (!std::isfinite(*v)) std::abort();
        CheckRoundTrip(*v);
    }
    if (size >= sizeof(double)) {
        double d;
        std::memcpy(&d, data, sizeof d);
        // Text keeps 15 significant digits: reading it back must give the same text.
        if (std::isfinite(d)) CheckRoundTrip(d);
    }
    return 0;
}
