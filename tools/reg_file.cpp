// .reg files: a key's tree written as regedit exports it, and such a file read back in.
#include "tools/reg_file.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

#include "tools/reg_data.h"
#include "tools/reg_keys.h"
#include "tools/reg_text.h"
#include "tools/utf_codec.h"

namespace lt::regtool {
namespace {

// Turns a key's tree into .reg text and .reg text back into registry changes. On export,
// ExportText opens the key, ExportKey walks down the tree appending to one string, and
// EncodeRegFile makes the file's bytes from it. On import, DecodeRegFile yields text, ParseRegText
// turns it into a list of Change records, and ImportText applies them in file order inside one
// transaction. CheckRegText runs the same parser and stops there. The registry is not touched
// until the whole text has been parsed.
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

// C:\a "b" is written as "C:\\a \"b\"", which TakeQuoted undoes.
std::string QuoteRegString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The quoted form has no escape for a NUL or a line break, and the parser reads line by line, so
// ExportValue writes such text as hex(1) instead.
bool PlainText(std::string_view text) {
    // The length is given because the literal starts with a NUL; without it the view would be
    // empty and nothing would be found.
    return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

std::string HexValue(std::string prefix, std::string_view bytes) {
    // Wrapped as regedit wraps: continued lines end in a backslash and start with two blanks.
    std::string out = std::move(prefix);
    // The value's name and prefix count towards the width of the first line.
    std::size_t column = out.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
        out += pair;
        column += 2;
        // No comma follows the last byte: ParseHexList refuses a list that ends in one.
        if (i + 1 < bytes.size()) {
            out += ',';
            ++column;
            // A line breaks only after a comma. Each byte takes three columns, so after "@=hex:"
            // the first line holds 24 bytes (6 + 72 = 78), and a continued line, starting at
            // column 2, holds 25 (2 + 75 = 77).
            if (column >= 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    return out;
}

// Expects a name and text already repaired to UTF-8, as ExportKey leaves them. Data that does not
// suit the short form of its type falls through to hex(type), which can carry any bytes.
std::string ExportValue(const Entry& e) {
    const std::string name = e.name.empty() ? "@" : QuoteRegString(e.name);
    if (e.type == REG_SZ && PlainText(e.data)) return name + "=" + QuoteRegString(e.data);
    // A REG_DWORD of another size is written as hex(4), so its bytes are kept as they are.
    if (e.type == REG_DWORD && e.data.size() == 4) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08llx",
                      static_cast<unsigned long long>(FromLittleEndian(e.data)));
        return name + "=dword:" + digits;
    }
    if (e.type == REG_BINARY) return HexValue(name + "=hex:", e.data);
    // Texts are UTF-16 in these files, the single ones with their terminating NUL.
    std::string bytes = e.data;
    if (e.type == REG_SZ || e.type == REG_EXPAND_SZ || e.type == REG_MULTI_SZ) {
        // Only a missing NUL is added, and before the conversion, so that it becomes two bytes:
        // "a" ends up as 61,00,00,00. Lists keep the NULs they were stored with.
        if (e.type != REG_MULTI_SZ && (bytes.empty() || bytes.back() != '\0')) bytes += '\0';
        bytes = Utf8ToUtf16Le(bytes);
    }
    char prefix[32];
    // The type number is in hex, so REG_QWORD, 11, gives hex(b). ParseValueData reads it back in
    // the same base.
    std::snprintf(prefix, sizeof prefix, "=hex(%x):", static_cast<unsigned>(e.type));
    return HexValue(name + prefix, bytes);
}

// Names what another program stored that is not UTF-8; the file gets it with U+FFFD.
void NoteNotUtf8(std::string_view stored, const std::string& what,
                 std::vector<std::string>* warnings) {
    if (!IsUtf8(stored))
        warnings->push_back(what +
                            " is not valid UTF-8; it is written with U+FFFD for each bad "
                            "sequence.");
}

// shownName is the key's full name as the file gives it; depth is how far it lies
// below the root.
LONG ExportKey(HKEY key, const std::string& shownName, std::size_t depth, std::string* text,
               std::vector<std::string>* warnings) {
    // Text appended so far stays in *text when a later step fails, so the status has to be looked
    // at before the text is used.
    std::vector<Entry> values;
    if (const LONG status = Values(key, &values); status != ERROR_SUCCESS) return status;
    // Puts the default value first, and leaves the others in the order they were listed.
    std::stable_partition(values.begin(), values.end(),
                          [](const Entry& e) { return e.name.empty(); });
    *text += "[" + shownName + "]\n";
    for (Entry& e : values) {
        const std::string where = " in " + shownName;
        if (IsText(e.type)) {
            // The warning must come before the repair, after which the bad bytes can no longer be
            // found.
            NoteNotUtf8(e.data, "The data of " + ValueLabel(e.name) + where, warnings);
            e.data = RepairedUtf8(e.data);
        }
        NoteNotUtf8(e.name, "The value name " + ValueLabel(e.name) + where, warnings);
        e.name = RepairedUtf8(e.name);
        *text += ExportValue(e) + "\n";
    }
    *text += "\n";
    std::vector<std::string> subKeys;
    if (const LONG status = SubKeys(key, &subKeys); status != ERROR_SUCCESS) return status;
    // A key at the deepest level may still be exported; only subkeys below it are too deep.
    if (!subKeys.empty() && depth >= kMaxDepth) return kTooDeep;
    return EachSubKey(key, subKeys, [&](HKEY child, const std::string& s) {
        // The repaired name is only for the file and the warnings; child is already the open key,
        // so the walk does not depend on it.
        const std::string childName = shownName + "\\" + RepairedUtf8(s);
        NoteNotUtf8(s, "The key name " + childName, warnings);
        return ExportKey(child, childName, depth + 1, text, warnings);
    });
}

// One change that a .reg file asks for.
struct Change {
    // The kind decides which fields count: key for all four, name for the two value kinds, type
    // and data for SetValue alone. An empty name is the default value.
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    std::string key;  // below HKEY_CURRENT_USER
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// A quoted .reg string at the start of text, with \\ and \" undone; the rest after it.
std::optional<std::string> TakeQuoted(std::string_view* text) {
    if (text->empty() || text->front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < text->size(); ++i) {
        const char c = (*text)[i];
        if (c == '\\' && i + 1 < text->size() &&
            ((*text)[i + 1] == '\\' || (*text)[i + 1] == '"')) {
            out += (*text)[++i];
        } else if (c == '"') {
            // text moves on only when the closing quote is found; on failure the caller's view is
            // unchanged.
            text->remove_prefix(i + 1);
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// Takes one or two digits an item, with blanks around them: "1, ff" gives 01 FF. An empty list is
// valid and gives empty data.
std::optional<std::string> ParseHexList(std::string_view list) {
    std::string out;
    list = Trim(list);
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = Trim(list.substr(0, comma));
        if (item.empty() || item.size() > 2) return std::nullopt;
        const auto byte = ParseNumber("0x" + std::string(item), 0xff);
        if (!byte) return std::nullopt;
        out += static_cast<char>(*byte);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
        // Without this, a list ending in a comma would leave the loop as if it were complete.
        if (Trim(list).empty()) return std::nullopt;
    }
    return out;
}

// Why a text value cannot be stored, if it cannot: the hive keeps texts in UTF-8.
std::optional<std::string> TextFault(const Change& change) {
    if (!IsText(change.type) || IsUtf8(change.data)) return std::nullopt;
    return "the data of " + ValueLabel(change.name) + " is not valid UTF-8.";
}

// Reads what follows a value's "=" into change; nothing when it could, else why not.
std::optional<std::string> ParseValueData(std::string_view data, bool unicode, Change* change) {
    const std::string unreadable = "the value's data cannot be read.";
    if (data == "-") {
        change->kind = Change::DeleteValue;
        return std::nullopt;
    }
    change->kind = Change::SetValue;
    if (!data.empty() && data.front() == '"') {
        const auto text = TakeQuoted(&data);
        // Nothing but blanks may follow the closing quote.
        if (!text || !Trim(data).empty()) return unreadable;
        change->type = REG_SZ;
        change->data = *text;
        return TextFault(*change);
    }
    if (StartsNoCase(data, "dword:")) {
        const std::string_view digits = Trim(data.substr(6));
        // Counts digits, not size: nine digits are refused even when the leading ones are zeros.
        if (digits.empty() || digits.size() > 8) return unreadable;
        // The digits are hex without a prefix of their own, so dword:10 is 16 and is stored as 10
        // 00 00 00.
        const auto value = ParseNumber("0x" + std::string(digits), 0xffffffffu);
        if (!value) return unreadable;
        change->type = REG_DWORD;
        change->data = LittleEndian(*value, 4);
        return std::nullopt;
    }
    DWORD type = REG_BINARY;
    std::string_view list;
    if (StartsNoCase(data, "hex:")) {
        list = data.substr(4);
    } else if (StartsNoCase(data, "hex(")) {
        const std::size_t close = data.find("):");
        if (close == std::string_view::npos) return unreadable;
        // The 4 skips "hex(". Empty parentheses leave a bare "0x", which ParseNumber refuses.
        const auto t = ParseNumber("0x" + std::string(data.substr(4, close - 4)), 0xffffffffu);
        if (!t) return unreadable;
        type = static_cast<DWORD>(*t);
        list = data.substr(close + 2);
    } else {
        return unreadable;
    }
    auto bytes = ParseHexList(list);
    if (!bytes) return unreadable;
    if (IsText(type)) {
        // Under the version 5 header the listed bytes of a text are UTF-16LE and are converted for
        // storing. Under REGEDIT4 they are taken as they stand, and TextFault below then checks
        // that they are UTF-8.
        if (unicode) {
            auto text = Utf16LeToUtf8(*bytes);
            if (!text) return "the data of " + ValueLabel(change->name) + " is not valid UTF-16.";
            *bytes = std::move(*text);
        }
        // Single texts are kept without their NUL, as the program keeps them.
        if (type != REG_MULTI_SZ && !bytes->empty() && bytes->back() == '\0') bytes->pop_back();
    }
    change->type = type;
    change->data = std::move(*bytes);
    return TextFault(*change);
}

// Reads the whole file before anything is changed, so a bad line changes nothing.
std::optional<std::vector<Change>> ParseRegText(std::string_view text, std::string* error) {
    std::vector<std::string> lines;
    {
        std::istringstream in{std::string(text)};
        std::string line;
        while (std::getline(in, line)) {
            // getline leaves the CR of a CR LF line ending in place.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    std::size_t i = 0;
    while (i < lines.size() && Trim(lines[i]).empty()) ++i;
    if (i >= lines.size()) {
        *error = "The file is not a registry file.";
        return std::nullopt;
    }
    const std::string_view header = Trim(lines[i]);
    // The header settles how ParseValueData reads text types given in hex. It must match exactly,
    // case included.
    const bool unicode = header == kHeader5;
    if (!unicode && header != kHeader4) {
        *error = "The file is not a registry file.";
        return std::nullopt;
    }
    std::vector<Change> changes;
    std::optional<std::string> key;  // the current key, none after a deletion
    for (++i; i < lines.size(); ++i) {
        // Taken before continued lines are joined, so that an error in a long hex list names the
        // line on which the value starts.
        const std::size_t lineNumber = i + 1;
        std::string line(Trim(lines[i]));
        // Hex lists may go on over several lines, each ending in a backslash.
        while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos &&
               i + 1 < lines.size()) {
            line.pop_back();
            line += Trim(lines[++i]);
        }
        if (line.empty() || line.front() == ';') continue;
        // Fills *error and returns the empty result in one step, so each check below can leave
        // with a single return.
        auto bad = [&](const std::string& why) {
            *error = "Line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        };
        if (line.front() == '[') {
            if (line.back() != ']') return bad("a key name must end with ].");
            std::string_view name = std::string_view(line).substr(1, line.size() - 2);
            // A minus right after the bracket, as in [-HKEY_CURRENT_USER\a], asks for the key to
            // be deleted with its tree.
            const bool remove = !name.empty() && name.front() == '-';
            if (remove) name.remove_prefix(1);
            const auto path = ParseKeyName(name);
            if (!path) return bad("only keys of HKEY_CURRENT_USER can be imported.");
            if (!IsUtf8(name))
                return bad("the key name " + RepairedUtf8(name) + " is not valid UTF-8.");
            if (path->size() > kMaxDepth) return bad(TooDeepText("the key"));
            const std::string subKey = Join(*path, "\\");
            if (remove) {
                // An empty path is the root key. It may be named to set values in it, but not to
                // be removed.
                if (path->empty()) return bad("HKEY_CURRENT_USER itself cannot be deleted.");
                changes.push_back({Change::DeleteKey, subKey, {}, REG_NONE, {}});
                // Values after a deletion have no key to go to and are refused until the next key
                // line.
                key.reset();
            } else {
                // Recorded even if no values follow, so that empty keys are created too.
                changes.push_back({Change::CreateKey, subKey, {}, REG_NONE, {}});
                key = subKey;
            }
            continue;
        }
        if (!key) return bad("a value outside a key.");
        std::string_view rest(line);
        std::string name;
        if (rest.front() == '@') {
            // The name stays empty, which is how the default value is stored; a quoted empty name
            // ends up the same.
            rest.remove_prefix(1);
        } else if (auto quoted = TakeQuoted(&rest)) {
            name = std::move(*quoted);
        } else {
            return bad("a value name must be @ or in double quotes.");
        }
        if (!IsUtf8(name))
            return bad("the value name " + ValueLabel(name) + " is not valid UTF-8.");
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=') return bad("= expected after the value name.");
        // SetValue is only a start: ParseValueData turns it into DeleteValue when the data is a
        // lone minus.
        Change change{Change::SetValue, *key, name, REG_NONE, {}};
        if (auto why = ParseValueData(Trim(rest.substr(1)), unicode, &change)) return bad(*why);
        changes.push_back(std::move(change));
    }
    return changes;
}

LONG Apply(const Change& c) {
    if (c.kind == Change::DeleteKey) {
        const LONG status = RegDeleteTreeA(HKEY_CURRENT_USER, c.key.c_str());
        // A key that is already gone is what the file asks for, so it does not fail the import.
        // Deleting a missing value is treated likewise below.
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    HKEY raw = 0;
    // Opens the key if it exists and creates it, with any missing parents, if not. Value changes
    // therefore need no separate open.
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, c.key.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, kAccess, nullptr, &raw, nullptr);
    const Key key(raw);
    if (status != ERROR_SUCCESS || c.kind == Change::CreateKey) return status;
    if (c.kind == Change::DeleteValue) {
        status = RegDeleteValueA(key.Get(), c.name.c_str());
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    return RegSetValueExA(key.Get(), c.name.c_str(), 0, c.type,
                          reinterpret_cast<const BYTE*>(c.data.data()),
                          static_cast<DWORD>(c.data.size()));
}

// UTF-16LE decoded a line at a time, so that the line that is not UTF-16 can be named.
std::optional<std::string> DecodeUtf16Lines(std::string_view bytes, std::string* error) {
    std::string text;
    for (std::size_t line = 1; !bytes.empty(); ++line) {
        std::size_t length = 0;
        // Steps by whole code units, so a 0A 00 that straddles two units is not taken for a line
        // feed: U+0A00 followed by U+4100 is stored as 00 0A 00 41. Cutting after a line feed
        // cannot split a surrogate pair either.
        while (length + 1 < bytes.size() && !(bytes[length] == '\n' && bytes[length + 1] == '\0'))
            length += 2;
        // An odd last byte is kept in the final piece, so the decoder gets to see it rather than
        // having it dropped here.
        length = std::min(length + 2, bytes.size());  // with its line feed, or all that is left
        const auto decoded = Utf16LeToUtf8(bytes.substr(0, length));
        if (!decoded) {
            if (error) *error = "Line " + std::to_string(line) + ": the text is not valid UTF-16.";
            return std::nullopt;
        }
        text += *decoded;
        bytes.remove_prefix(length);
    }
    return text;
}

}  // namespace

LONG ExportText(const std::string& keyName, std::string* text, std::vector<std::string>* warnings) {
    const auto path = ParseKeyName(keyName);
    if (!path) return ERROR_INVALID_PARAMETER;
    Key key;
    std::string fullName;
    if (const LONG status = OpenStored(*path, &key, &fullName); status != ERROR_SUCCESS)
        return status;
    *text = std::string(kHeader5) + "\n\n";
    // The heading shows the names as the hive stores them, not as the user typed them.
    const std::string shownName = RepairedUtf8(fullName);
    NoteNotUtf8(fullName, "The key name " + shownName, warnings);
    // Depth starts at the key's own distance from the root, so kMaxDepth means the same wherever
    // the export begins.
    return ExportKey(HandleOf(key), shownName, path->size(), text, warnings);
}

std::optional<std::string> DecodeRegFile(std::string_view bytes, std::string* error) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return DecodeUtf16Lines(bytes.substr(2), error);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        if (error) *error = "The file is not a registry file.";
        return std::nullopt;
    }
    // Bytes without a mark pass through unchecked; ParseRegText tests names and texts for UTF-8
    // later.
    return std::string(bytes);
}

std::string EncodeRegFile(std::string_view text) {
    std::string crlf;
    for (const char c : text) {
        // A line feed that already has its CR gets no second one, so mixed line endings come out
        // as CR LF throughout.
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
        crlf += c;
    }
    return "\xFF\xFE" + Utf8ToUtf16Le(crlf);
}

std::optional<std::size_t> CheckRegText(std::string_view text, std::string* error) {
    const auto changes = ParseRegText(text, error);
    if (!changes) return std::nullopt;
    return changes->size();
}

LONG ImportText(std::string_view text, std::string* error) {
    const auto changes = ParseRegText(text, error);
    if (!changes) return ERROR_INVALID_PARAMETER;
    LONG failed = ERROR_SUCCESS;
    // The callback returns nothing, so the first failing status leaves it through failed, and the
    // changes after it are not tried.
    const LONG status = lt::RegRunInTransaction([&] {
        for (const Change& c : *changes) {
            if ((failed = Apply(c)) != ERROR_SUCCESS) {
                *error = StatusText(failed) + " (key HKEY_CURRENT_USER\\" + c.key + ")";
                return;
            }
        }
    });
    // Comes first because *error already names the key at fault; the transaction's own status
    // would replace that with a general text.
    if (failed != ERROR_SUCCESS) return failed;
    if (status != ERROR_SUCCESS) *error = StatusText(status);
    return status;
}

}  // namespace lt::regtool
