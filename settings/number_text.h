#pragma once
// Number text: the meter keeps its numbers as decimal texts in labels and
// settings and parses them again on every use.
#include <QString>
#include <optional>

namespace lt {
// A decimal number written as Text writes it, with an optional sign and exponent;
// surrounding blanks are ignored. One decimal comma or full stop (or the locale's own
// separator) is read as the decimal point in every locale, so a rate typed under one
// locale prices the same under another; nothing this program writes holds a
// thousands separator, and none is read. Nothing for anything else, or a value that
// does not fit a double (such as 1e400).
std::optional<double> Parse(const QString& text);
// At most 15 significant digits, no leading zeros, no thousands separators, the
// fraction only where there is one, the locale's decimal separator. Exponent form
// for very small or very large values.
QString Text(double value);
// Floor toward minus infinity.
double Int(double value);
}  // namespace lt
