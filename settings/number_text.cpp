#include "settings/number_text.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <string>

namespace lt {
namespace {

QChar DecimalPoint() {
    const QString p = QLocale().decimalPoint();
    return p.isEmpty() ? QChar('.') : p.front();
}

}  // namespace

std::optional<double> Parse(const QString& text) {
    const QString t = text.trimmed();
    // Build a plain C-locale form and check the shape by hand, so that nothing
    // but sign, digits, one point and an exponent is accepted.
    std::string s;
    s.reserve(static_cast<std::size_t>(t.size()));
    int i = 0;
    const int n = static_cast<int>(t.size());
    if (i < n && (t[i] == '-' || t[i] == '+')) s += static_cast<char>(t[i++].unicode());
    int mantissaDigits = 0;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        s += static_cast<char>(t[i++].unicode());
        ++mantissaDigits;
    }
    // The locale is asked last: the clock's counters, read every second, have no point.
    if (i < n && (t[i] == '.' || t[i] == ',' || t[i] == DecimalPoint())) {
        s += '.';
        ++i;
        while (i < n && t[i].unicode() >= '0' && t[i].unicode() <= '9') {
            s += static_cast<char>(t[i++].unicode());
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        s += 'e';
        ++i;
        if (i < n && (t[i] == '-' || t[i] == '+')) s += static_cast<char>(t[i++].unicode());
        int expDigits = 0;
        while (i < n && t[i].unicode() >= '0' && t[i].unicode() <= '9') {
            s += static_cast<char>(t[i++].unicode());
            ++expDigits;
        }
        if (expDigits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    double value = 0;
    const char* first = s.data();
    if (*first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value == 0 ? 0.0 : value;  // no negative zero
}

QString Text(double value) {
    if (!std::isfinite(value)) return QString();
    if (value == 0) return QStringLiteral("0");
    // Whole numbers (the counters, day and hour) need no separator: skip the locale.
    if (std::abs(value) < 1e15 && value == std::trunc(value))
        return QString::number(static_cast<long long>(value));
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    QString out = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    // The few doubles next to the largest one round up past it at 15 digits; write
    // the largest 15-digit number below them instead, so the text reads back.
    if (std::abs(value) > 1.79769313486231e308)
        out = QLatin1String(value < 0 ? "-1.79769313486231e+308" : "1.79769313486231e+308");
    const QChar sep = DecimalPoint();
    if (sep != '.') out.replace(QChar('.'), sep);
    return out;
}

double Int(double value) {
    return std::floor(value);
}

}  // namespace lt
