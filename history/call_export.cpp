// CSV and JSON of the call history's rows.
#include "history/call_export.h"

#include <QString>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "history/billing_month.h"

namespace lt::history {
namespace {

// These names and the values in FieldsOf pair up by position alone. Growing this array without
// adding a value there still compiles, and leaves the last field as Nothing.
constexpr std::array<std::string_view, 12> kColumns{
    "ending",           "start",      "end",         "seconds", "minutes",      "call_type", "rate",
    "discount_percent", "cost_pence", "added_pence", "by_hand", "cleared_pence"};

// A field's value: a text, a number written as it stands, or nothing.
struct Field {
    // CsvRow writes the value and ignores the kind. JsonObject goes by the kind, so an empty Text
    // stays "" there while Nothing becomes null.
    enum class Kind { Text, Number, Nothing } kind = Kind::Nothing;
    std::string value;
    static Field Text(std::string text) { return {Kind::Text, std::move(text)}; }
    static Field Number(std::string text) { return {Kind::Number, std::move(text)}; }
    static Field Optional(const std::optional<std::string>& text) {
        return text ? Text(*text) : Field{};
    }
};

// The row's fields in the order of kColumns.
std::array<Field, kColumns.size()> FieldsOf(const Call& c) {
    const bool clear = c.ending == Ending::Clear;
    // Blanks the columns that describe a call when the row is a clearing; cleared_pence does the
    // reverse. Rate and discount go as Text because they can hold words that did not parse, and
    // by_hand as a Number so that JSON gets a bare true or false.
    const auto call = [clear](Field f) { return clear ? Field{} : f; };
    return {
        Field::Text(std::string(EndingName(c.ending))),
        Field::Text(IsoTime(c.startUtc, c.startOffset)),
        Field::Text(IsoTime(c.endUtc, c.endOffset)),
        call(Field::Number(std::to_string(c.seconds))),
        call(Field::Number(PlainNumber(c.minutes))),
        call(Field::Text(c.callType)),
        call(Field::Optional(c.rate)),
        call(Field::Optional(c.discount)),
        call(Field::Number(PlainNumber(c.cost))),
        call(Field::Number(std::to_string(c.addedPence))),
        call(Field::Number(c.byHand ? "true" : "false")),
        clear ? Field::Number(std::to_string(c.clearedPence)) : Field{},
    };
}

void AppendJsonString(std::string* out, std::string_view text) {
    // Bytes that are no UTF-8 become U+FFFD, so the line is always valid JSON.
    const QByteArray utf8 =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    *out += '"';
    for (const char ch : utf8) {
        // Where char is signed, the bytes of a multi-byte character are negative and would pass
        // the test for control characters below.
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            *out += '\\';
            *out += ch;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            *out += escaped;
        } else {
            *out += ch;
        }
    }
    *out += '"';
}

}  // namespace

std::string IsoTime(std::int64_t utc, int offset) {
    const LocalDateTime t = DateTimeOf(utc + offset);
    // The sign is written apart from the digits, or half an hour west would lose it in the
    // division by 3600. An offset of -12600 seconds gives 12600, then 3 hours and 210 % 60 = 30
    // minutes: "-03:30".
    const int east = offset < 0 ? -offset : offset;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, offset < 0 ? '-' : '+', east / 3600,
                  east / 60 % 60);
    return text;
}

std::string PlainNumber(double value) {
    if (value == 0) return "0";  // and never "-0"
    char text[32];
    // to_chars never looks at the locale.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    return std::string(text, end.ptr);
}

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside goes in twice: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string CsvHeader() {
    std::string row;
    for (const std::string_view name : kColumns) {
        if (!row.empty()) row += ',';
        row += name;
    }
    return row + "\r\n";
}

std::string CsvRow(const Call& call) {
    std::string row;
    // A flag rather than row.empty(), so the comma does not depend on the first value having text.
    bool first = true;
    for (const Field& f : FieldsOf(call)) {
        if (!first) row += ',';
        first = false;
        row += CsvField(f.value);
    }
    return row + "\r\n";
}

std::string JsonObject(const Call& call) {
    std::string object = "{";
    const auto fields = FieldsOf(call);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) object += ',';
        AppendJsonString(&object, kColumns[i]);
        object += ':';
        switch (fields[i].kind) {
            case Field::Kind::Text:
                AppendJsonString(&object, fields[i].value);
                break;
            case Field::Kind::Number:
                // Written without quotes or escaping, so a Number must already be a valid JSON
                // token.
                object += fields[i].value;
                break;
            case Field::Kind::Nothing:
                object += "null";
                break;
        }
    }
    return object + "}";
}

}  // namespace lt::history
