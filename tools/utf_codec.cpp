// UTF-8 and UTF-16LE texts for .reg files and the hive, converted strictly through Qt.
#include "tools/utf_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace lt::regtool {
namespace {

using Flag = QStringConverter::Flag;

// Stateless: a sequence cut short at the end is an error, not kept back for more input.
// A byte-order mark at the start is a character of the text, not a marker to drop.
constexpr QStringConverter::Flags kDecode = Flag::Stateless | Flag::ConvertInitialBom;
constexpr QStringConverter::Flags kEncode = Flag::Stateless;

QByteArrayView View(std::string_view bytes) {
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToString(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Qt's decoder writes U+FFFD for each byte of a bad sequence and remembers that it did.
QString FromUtf8(std::string_view text, bool* valid) {
    QStringDecoder decoder(QStringConverter::Utf8, kDecode);
    QString decoded = decoder(View(text));
    *valid = !decoder.hasError();
    return decoded;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    bool valid = false;
    FromUtf8(text, &valid);
    return valid;
}

std::string RepairedUtf8(std::string_view text) {
    bool valid = false;
    const QString decoded = FromUtf8(text, &valid);
    if (valid) return std::string(text);
    QStringEncoder encoder(QStringConverter::Utf8, kEncode);
    return ToString(encoder(decoded));
}

std::string Utf8ToUtf16Le(std::string_view text) {
    bool valid = false;
    const QString decoded = FromUtf8(text, &valid);
    QStringEncoder encoder(QStringConverter::Utf16LE, kEncode);
    return ToString(encoder(decoded));
}

std::optional<std::string> Utf16LeToUtf8(std::string_view bytes) {
    // Qt's UTF-16 decoder reports neither of the two faults: it lets a lone surrogate
    // through, which the UTF-8 encoder then reports, and turns an odd last byte into
    // U+FFFD without a word, so that one is checked here.
    if (bytes.size() % 2) return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf16LE, kDecode);
    const QString decoded = decoder(View(bytes));
    QStringEncoder encoder(QStringConverter::Utf8, kEncode);
    const QByteArray text = encoder(decoded);
    if (decoder.hasError() || encoder.hasError()) return std::nullopt;
    return ToString(text);
}

}  // namespace lt::regtool
