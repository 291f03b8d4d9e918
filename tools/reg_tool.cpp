/*
 * Carries out query, add, delete, export and import on keys and values under HKEY_CURRENT_USER.
 * Run lowercases the operation, fills Options through ParseOptions and calls the handler found in
 * Commands; a handler returns nothing on success or a Failure, which Run prints as one error line.
 * A value travels as an Entry holding raw bytes: DataBytes and DataText convert between those and
 * command-line text, ExportValue and ParseValueData between those and .reg lines. An import is
 * first parsed into a list of Change and then applied in order inside one transaction.
 */
#include "tools/reg_tool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <utility>

namespace lt::regtool {
namespace {

constexpr std::string_view kRootName = "HKEY_CURRENT_USER";
// ParseRegText compares the trimmed first non-blank line with this exactly, case included; a match
// also means that texts in hex lists are UTF-16LE. ExportText writes the same line.
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
// The older header is accepted on import only; under it the bytes of hex texts are taken as they
// stand.
constexpr std::string_view kHeader4 = "REGEDIT4";

// A failure that ends the command: the status, or a message of its own.
struct Failure {
    // Run prints StatusText of this only when message is empty, so a handler with nothing more
    // precise to say fills in the status alone.
    LONG status = ERROR_SUCCESS;
    std::string message;
};

// Works on ASCII alone, so the bytes of a UTF-8 sequence are never altered and the result does not
// depend on the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The size test has to come first: std::equal is given no end for b and would read past it if
    // b were shorter.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    // The size test keeps a text shorter than the prefix from matching; substr then cuts exactly
    // the bytes to compare.
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Turns the parts from ParseKeyName into the single subkey string that the registry calls take:
// {"A", "B"} with a backslash gives A\B. An empty path gives an empty string, which stands for the
// root.
std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// The result points into the caller's text, so that text must outlive it. A carriage return is
// dropped at the end only, which covers lines split at \n from a file with \r\n endings.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Reads an unsigned number, decimal or with 0x in hex. Gives nothing for an empty text, a bare 0x,
// a sign, a blank or other stray character, or a value above max. Hex callers put "0x" in front of
// their digits themselves. max must be at least 15, or the subtraction below could wrap.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
    int base = 10;
    if (StartsNoCase(text, "0x")) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f')
            digit = Lower(c) - 'a' + 10;
        if (digit < 0) return std::nullopt;
        // Tests before multiplying, so value never overflows even when max is UINT64_MAX. With max
        // 255, "255" reaches 25 and digit 5: (255 - 5) / 10 is 25, so it passes; "256" gives (255
        // - 6) / 10 = 24, and 25 is refused.
        if (value > (max - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// Gives the lowest bytes of value, least significant first: 0x12345678 in 4 bytes becomes 78 56 34
// 12. Higher bytes are dropped silently, so callers limit the value through ParseNumber
// beforehand.
std::string LittleEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

std::uint64_t FromLittleEndian(std::string_view bytes) {
    std::uint64_t value = 0;
    // Runs from the last byte to the first, so the most significant one is shifted furthest. The
    // cast to unsigned char stops a byte of 0x80 or more from being sign-extended over the higher
    // bits. Callers pass at most 8 bytes.
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::string Hex(std::uint64_t value) {
    // The longest result is 0x with 16 digits and the NUL, 19 characters.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// Two digits make one byte, with no separators: "0aFF" gives the bytes 0A FF. An odd count or a
// character that is no hex digit refuses the whole text, while an empty text gives empty data
// rather than a failure.
std::optional<std::string> HexBytes(std::string_view digits) {
    if (digits.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const auto byte = ParseNumber("0x" + std::string(digits.substr(i, 2)), 0xff);
        if (!byte) return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

// ---- UTF-8 and UTF-16LE, for .reg files ----

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes, read from the high bits of the lead byte; -1 marks a
        // byte that cannot lead, such as a stray continuation byte.
        const int extra = lead < 0x80         ? 0
                          : (lead >> 5) == 6  ? 1
                          : (lead >> 4) == 14 ? 2
                          : (lead >> 3) == 30 ? 3
                                              : -1;
        char32_t cp = lead & (extra == 0 ? 0x7f : extra == 1 ? 0x1f : extra == 2 ? 0x0f : 0x07);
        // The last continuation byte must lie inside the text; with extra at -1 the first test
        // already fails and the sum is not formed.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = (c >> 6) == 2;
            cp = (cp << 6) | (c & 0x3f);
        }
        if (!ok) {
            out += U'\uFFFD';
            // Moves on by one byte only, so a valid character right after a broken lead is still
            // decoded. A text ending in E2 82 therefore gives two U+FFFD, one for each byte.
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Picks the shortest form for cp. U+20AC falls in the three-byte branch: 0xE0 | 2, 0x80 | 2 and
// 0x80 | 0x2C give E2 82 AC. It does not check cp; Utf16LeToUtf8 has replaced lone surrogates
// before calling.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Writes no byte order mark; EncodeRegFile puts that in front, and hex lists must not have one.
std::string Utf8ToUtf16Le(std::string_view text) {
    std::string out;
    auto unit = [&](char32_t u) {
        out += static_cast<char>(u & 0xff);
        out += static_cast<char>((u >> 8) & 0xff);
    };
    for (const char32_t cp : DecodeUtf8(text)) {
        if (cp >= 0x10000) {
            // Above U+FFFF a character takes two units. For U+1F600 the offset is 0xF600: its
            // upper bits give D83D and its lower ten DE00, stored as 3D D8 00 DE.
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3ff));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    // Takes two bytes at a time; an odd byte left at the end is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t u = static_cast<unsigned char>(bytes[i]) |
                     (static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
        // A high surrogate is joined with the next unit only when all of that unit is present and
        // it is a low surrogate. Otherwise i stays put and the next unit is decoded on its own.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low =
                static_cast<unsigned char>(bytes[i + 2]) |
                (static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 3])) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // Whatever is still in the surrogate range here had no partner, and UTF-8 has no form for
        // it.
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        AppendUtf8(out, u);
    }
    return out;
}

// ---- keys through the registry calls ----

// An open key, closed when it goes.
class Key {
  public:
    Key() = default;
    explicit Key(HKEY handle) : handle_(handle) {}
    // Leaves 0 in the source, so only one of the two objects closes the handle.
    Key(Key&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
    Key& operator=(Key&& other) noexcept {
        // The old handle moves into the other object and is closed when that one dies. For a
        // temporary, as in OpenStored, this is at the end of the assignment.
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Key() {
        if (handle_) RegCloseKey(handle_);
    }
    HKEY get() const { return handle_; }

  private:
    // 0 means that nothing is owned. OpenStored leaves it so for the root, and HandleOf turns it
    // into HKEY_CURRENT_USER.
    HKEY handle_ = 0;
};

constexpr DWORD kAccess = KEY_ALL_ACCESS;

// A value as read from the registry. An empty name is the unnamed value; data holds the bytes as
// stored, so texts may or may not carry their NUL and numbers are not decoded.
struct Entry {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// Appends to names without clearing it, so callers pass an empty vector. On a failure the names
// read up to then stay in it.
LONG SubKeys(HKEY key, std::vector<std::string>* names) {
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Must be set again in each round: the call takes the buffer's size in it and gives back
        // the length of the name.
        DWORD size = sizeof name;
        const LONG status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS) return status;
        names->emplace_back(name, size);
    }
}

// Runs visit(child, name) for each of the subkeys, opened in turn; stops at the first failure.
template <class Visit>
LONG EachSubKey(HKEY key, const std::vector<std::string>& names, Visit&& visit) {
    // The names were collected beforehand, so visit does not disturb an enumeration in progress.
    for (const std::string& s : names) {
        HKEY child = 0;
        if (const LONG status = RegOpenKeyExA(key, s.c_str(), 0, kAccess, &child);
            status != ERROR_SUCCESS)
            return status;
        // Closes the child after visit returns, on success or failure. In a recursive walk one
        // handle per level stays open, so visit must not keep child.
        const Key owned(child);
        if (const LONG status = visit(child, s); status != ERROR_SUCCESS) return status;
    }
    return ERROR_SUCCESS;
}

LONG Values(HKEY key, std::vector<Entry>* entries) {
    // Registry value names have at most 16383 characters, so this also has room for the NUL; one
    // buffer serves all values.
    std::vector<char> name(16384);
    for (DWORD i = 0;; ++i) {
        Entry entry;
        // The first call passes no data buffer and so learns the name, the type and the size of
        // the data; the second one fetches the data.
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD dataSize = 0;
        LONG status =
            RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &entry.type, nullptr, &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS) return status;
        entry.name.assign(name.data(), nameSize);
        entry.data.resize(dataSize);
        // The first call replaced the capacity with the length of the name, so it is restored
        // before the second.
        nameSize = static_cast<DWORD>(name.size());
        status = RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &entry.type,
                               reinterpret_cast<BYTE*>(entry.data.data()), &dataSize);
        if (status != ERROR_SUCCESS) return status;
        // Cut to the length reported along with the data itself.
        entry.data.resize(dataSize);
        entries->push_back(std::move(entry));
    }
}

// The value with its name as stored.
LONG ReadValue(HKEY key, const std::string& name, Entry* entry) {
    // Reads all the values rather than asking for one by name, because the row printed later
    // should show the name's stored case, not the case typed. An empty name finds the unnamed
    // value.
    std::vector<Entry> entries;
    if (const LONG status = Values(key, &entries); status != ERROR_SUCCESS) return status;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return EqualNoCase(e.name, name); });
    if (it == entries.end()) return ERROR_FILE_NOT_FOUND;
    *entry = std::move(*it);
    return ERROR_SUCCESS;
}

// Opens the key at path and gives its full name with the case of the stored names.
LONG OpenStored(const std::vector<std::string>& path, Key* key, std::string* fullName) {
    *fullName = std::string(kRootName);
    // Owns the deepest key opened so far, while parent is only a borrowed copy of its handle. For
    // an empty path the loop does not run and the caller gets an empty Key.
    Key current(0);
    HKEY parent = HKEY_CURRENT_USER;
    for (const std::string& part : path) {
        std::vector<std::string> names;
        if (const LONG status = SubKeys(parent, &names); status != ERROR_SUCCESS) return status;
        // The stored spelling comes from the parent's list: for "software" with a subkey
        // "Software", the full name goes on with \Software.
        const auto it = std::find_if(names.begin(), names.end(),
                                     [&](const std::string& n) { return EqualNoCase(n, part); });
        if (it == names.end()) return ERROR_FILE_NOT_FOUND;
        HKEY next = 0;
        if (const LONG status = RegOpenKeyExA(parent, it->c_str(), 0, kAccess, &next);
            status != ERROR_SUCCESS)
            return status;
        // Closes the parent's handle. This must come after the open above, which still uses it.
        current = Key(next);
        parent = next;
        *fullName += "\\" + *it;
    }
    *key = path.empty() ? Key(0) : std::move(current);
    return ERROR_SUCCESS;
}

HKEY HandleOf(const Key& key) {
    // The result is borrowed: it is valid only while key lives and must not be closed by the
    // caller.
    return key.get() ? key.get() : HKEY_CURRENT_USER;
}

// ---- the command line ----

struct Options {
    std::vector<std::string> positional;
    std::optional<std::string> valueName;  // /v
    bool defaultValue = false;             // /ve
    bool allValues = false;                // /va
    bool recurse = false;                  // /s in query
    std::optional<std::string> type;       // /t
    std::optional<std::string> data;       // /d
    std::optional<std::string> separator;  // /s in add
};

bool IsSwitch(const std::string& arg, std::string_view name) {
    // The size must match exactly, so /ve is not taken for /v; it also ensures that arg[0] exists.
    return arg.size() == name.size() + 1 && (arg[0] == '/' || arg[0] == '-') &&
           EqualNoCase(std::string_view(arg).substr(1), name);
}

bool IsHelp(const std::string& arg) {
    // Exact spellings only, in contrast to the switches, which ignore case and take either / or -.
    return arg == "--help" || arg == "/?" || arg == "-?" || arg == "-h";
}

Failure Syntax() {
    return {ERROR_INVALID_PARAMETER, "Invalid syntax. Type \"linetick-reg --help\" for usage."};
}

// Parses the arguments after the operation; the switches allowed depend on it.
std::optional<Failure> ParseOptions(const std::string& op, const std::vector<std::string>& args,
                                    Options* o) {
    const bool isQuery = op == "query", isAdd = op == "add", isDelete = op == "delete";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the following argument whatever it looks like, so "/v /s" names a value "/s". It
        // moves i on, so the loop does not see that argument again.
        auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if ((isQuery || isAdd || isDelete) && IsSwitch(a, "v")) {
            // At most one of /v, /ve and /va may select values, and none may be repeated.
            if (o->valueName || o->defaultValue || o->allValues) return Syntax();
            o->valueName = next();
            if (!o->valueName) return Syntax();
        } else if ((isQuery || isAdd || isDelete) && IsSwitch(a, "ve")) {
            if (o->valueName || o->defaultValue || o->allValues) return Syntax();
            o->defaultValue = true;
        } else if (isDelete && IsSwitch(a, "va")) {
            if (o->valueName || o->defaultValue || o->allValues) return Syntax();
            o->allValues = true;
        } else if (isQuery && IsSwitch(a, "s")) {
            o->recurse = true;
        } else if (isAdd && IsSwitch(a, "s")) {
            // Refuses a second /s, then stores the argument and tests in the same step whether
            // there was one. /t and /d below work likewise.
            if (o->separator || !(o->separator = next())) return Syntax();
        } else if (isAdd && IsSwitch(a, "t")) {
            if (o->type || !(o->type = next())) return Syntax();
        } else if (isAdd && IsSwitch(a, "d")) {
            if (o->data || !(o->data = next())) return Syntax();
        } else if ((isAdd || isDelete) && IsSwitch(a, "f")) {
            // Nothing is ever asked, so forcing changes nothing.
        } else if (op == "export" && IsSwitch(a, "y")) {
            // The file is replaced without asking in any case.
        } else if ((isQuery || isAdd || isDelete) && a.size() > 1 && a[0] == '/') {
            return Syntax();  // (export and import take file names, which may start with /)
        } else {
            o->positional.push_back(a);
        }
    }
    return std::nullopt;
}

// Splits the first positional argument into path and leaves path untouched on failure. Each caller
// still has to check how many positional arguments there are.
std::optional<Failure> KeyPath(const Options& o, std::vector<std::string>* path) {
    if (o.positional.empty()) return Syntax();
    // An empty path is a valid result and means HKEY_CURRENT_USER itself, which is why Delete
    // tests for it separately.
    auto parsed = ParseKeyName(o.positional[0]);
    if (!parsed) return Failure{ERROR_INVALID_PARAMETER, "Invalid key name."};
    *path = std::move(*parsed);
    return std::nullopt;
}

std::string DisplayName(const std::string& name) {
    return name.empty() ? "(Default)" : name;
}

void PrintRow(std::ostream& out, const Entry& e) {
    out << "    " << DisplayName(e.name) << "    " << TypeName(e.type) << "    "
        << DataText(e.type, e.data) << "\n";
}

// One key of a query: the key line, its values (or the one asked for), and with
// recurse every key below it in name order. Counts the value rows printed.
LONG QueryKey(std::ostream& out, HKEY key, const std::string& fullName, const Options& o,
              int* matches) {
    std::vector<Entry> rows;
    // With /v or /ve there is at most one row. A missing value is an error in a plain query, but
    // in a recursive one only means that this key prints nothing.
    if (o.valueName || o.defaultValue) {
        Entry e;
        const std::string name = o.valueName ? *o.valueName : std::string();
        const LONG status = ReadValue(key, name, &e);
        if (status == ERROR_SUCCESS) {
            rows.push_back(std::move(e));
        } else if (status != ERROR_FILE_NOT_FOUND) {
            return status;
        } else if (o.defaultValue && !o.recurse) {
            out << "\n" << fullName << "\n    (Default)    REG_SZ    (value not set)\n\n";
            return ERROR_SUCCESS;
        } else if (!o.recurse) {
            return ERROR_FILE_NOT_FOUND;
        }
    } else if (const LONG status = Values(key, &rows); status != ERROR_SUCCESS) {
        return status;
    }
    // The unnamed value comes first, as regedit lists it.
    std::stable_partition(rows.begin(), rows.end(), [](const Entry& e) { return e.name.empty(); });

    // A filtered search prints the key line only where the value was found; an unfiltered one
    // prints it even for a key without values.
    const bool filtered = o.valueName || o.defaultValue;
    if (!filtered || !rows.empty()) {
        out << "\n" << fullName << "\n";
        for (const Entry& e : rows) PrintRow(out, e);
        *matches += static_cast<int>(rows.size());
    }
    std::vector<std::string> subKeys;
    if (const LONG status = SubKeys(key, &subKeys); status != ERROR_SUCCESS) return status;
    if (!o.recurse) {
        // Without /s the subkeys are listed by full name but not opened.
        if (!filtered && !subKeys.empty()) {
            out << "\n";
            for (const std::string& s : subKeys) out << fullName << "\\" << s << "\n";
        }
        if (!filtered || !rows.empty()) out << "\n";
        return ERROR_SUCCESS;
    }
    return EachSubKey(key, subKeys, [&](HKEY child, const std::string& s) {
        // The same options and counter go down to each level, so matches ends as the total for the
        // whole tree. A failure at any depth stops the walk and comes back up.
        return QueryKey(out, child, fullName + "\\" + s, o, matches);
    });
}

std::optional<Failure> Query(const Options& o, std::ostream& out) {
    std::vector<std::string> path;
    if (auto f = KeyPath(o, &path)) return f;
    if (o.positional.size() != 1) return Syntax();
    Key key;
    std::string fullName;
    if (const LONG status = OpenStored(path, &key, &fullName); status != ERROR_SUCCESS)
        return Failure{status, {}};
    // Rows are gathered here and written only after the whole walk has succeeded, so an error
    // halfway leaves no partial listing on out.
    std::ostringstream text;
    int matches = 0;
    if (const LONG status = QueryKey(text, HandleOf(key), fullName, o, &matches);
        status != ERROR_SUCCESS)
        return Failure{status, {}};
    out << text.str();
    // Reaching this with 0 matches is still a success; only a query without /s fails when its
    // value is missing.
    if (o.recurse) out << "\nEnd of search: " << matches << " match(es) found.\n";
    return std::nullopt;
}

std::optional<Failure> Add(const Options& o, std::ostream& out) {
    std::vector<std::string> path;
    if (auto f = KeyPath(o, &path)) return f;
    if (o.positional.size() != 1) return Syntax();
    DWORD type = REG_SZ;
    if (o.type) {
        const auto t = TypeOfName(*o.type);
        if (!t) return Failure{ERROR_INVALID_PARAMETER, "Invalid type: " + *o.type + "."};
        type = *t;
    }
    // A separator has meaning only where one argument holds several texts.
    if (o.separator && type != REG_MULTI_SZ) return Syntax();
    std::string bytes;
    // Numeric types need their full width, so without /d they are stored as 0. The other types get
    // empty data when /d is missing.
    if (o.data || type == REG_DWORD || type == REG_QWORD || type == REG_DWORD_BIG_ENDIAN) {
        const std::string text = o.data.value_or("0");
        // The default separator is the two characters backslash and 0, not a NUL, which a
        // command-line argument cannot contain.
        const auto parsed = DataBytes(type, text, o.separator.value_or("\\0"));
        if (!parsed)
            return Failure{ERROR_INVALID_PARAMETER,
                           "Invalid data for " + TypeName(type) + ": " + text};
        bytes = *parsed;
    }

    // Everything above only checks the arguments, so bad data or an unknown type leaves no newly
    // created key behind.
    HKEY raw = 0;
    const std::string subKey = Join(path, "\\");
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, kAccess, nullptr, &raw, nullptr);
    // raw starts at 0, so the Key closes nothing unless the call supplied a handle.
    const Key key(raw);
    if (status != ERROR_SUCCESS) return Failure{status, {}};
    // /t or /d alone set the unnamed value, as reg.exe does.
    if (o.valueName || o.defaultValue || o.type || o.data) {
        const std::string name = o.valueName.value_or("");
        status = RegSetValueExA(key.get(), name.c_str(), 0, type,
                                reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size()));
        if (status != ERROR_SUCCESS) return Failure{status, {}};
    }
    out << "The operation completed successfully.\n";
    return std::nullopt;
}

std::optional<Failure> Delete(const Options& o, std::ostream& out) {
    std::vector<std::string> path;
    if (auto f = KeyPath(o, &path)) return f;
    if (o.positional.size() != 1) return Syntax();
    const std::string subKey = Join(path, "\\");
    LONG status = ERROR_SUCCESS;
    if (!o.valueName && !o.defaultValue && !o.allValues) {
        // An empty path would aim the tree deletion at HKEY_CURRENT_USER itself.
        if (path.empty()) return Failure{ERROR_INVALID_PARAMETER, "Invalid key name."};
        status = RegDeleteTreeA(HKEY_CURRENT_USER, subKey.c_str());
    } else {
        HKEY raw = 0;
        status = RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, kAccess, &raw);
        const Key key(raw);
        if (status == ERROR_SUCCESS && o.allValues) {
            // All of them or none.
            LONG inner = ERROR_SUCCESS;
            status = lt::RegRunInTransaction([&] {
                // The names are collected before the first deletion, because deleting while
                // enumerating by index would shift the remaining values and skip some.
                std::vector<Entry> entries;
                inner = Values(key.get(), &entries);
                for (const Entry& e : entries) {
                    if (inner != ERROR_SUCCESS) break;
                    inner = RegDeleteValueA(key.get(), e.name.c_str());
                }
            });
            // Two results have to be joined: status is that of the transaction itself, inner that
            // of the calls made in it. The transaction's own failure takes precedence.
            if (status == ERROR_SUCCESS) status = inner;
        } else if (status == ERROR_SUCCESS) {
            // With /ve there is no valueName, so the empty name selects the unnamed value. A
            // missing value is reported as an error here, whereas an import ignores it.
            status = RegDeleteValueA(key.get(), o.valueName.value_or("").c_str());
        }
    }
    if (status != ERROR_SUCCESS) return Failure{status, {}};
    out << "The operation completed successfully.\n";
    return std::nullopt;
}

std::optional<Failure> Export(const Options& o, std::ostream& out) {
    if (o.positional.size() != 2) return Syntax();
    // ExportText parses the name again; checking here gives the more precise message in place of
    // its general status.
    if (!ParseKeyName(o.positional[0]))
        return Failure{ERROR_INVALID_PARAMETER, "Invalid key name."};
    std::string text;
    // The text is complete before the file is opened, so a missing key or a failed read does not
    // truncate an existing file.
    if (const LONG status = ExportText(o.positional[0], &text); status != ERROR_SUCCESS)
        return Failure{status, {}};
    std::ofstream file(o.positional[1], std::ios::binary | std::ios::trunc);
    file << EncodeRegFile(text);
    // Closing flushes the buffer, so a write that fails only then still shows in the test that
    // follows.
    file.close();
    if (!file) return Failure{ERROR_ACCESS_DENIED, "Cannot write " + o.positional[1] + "."};
    out << "The operation completed successfully.\n";
    return std::nullopt;
}

std::optional<Failure> Import(const Options& o, std::ostream& out) {
    if (o.positional.size() != 1) return Syntax();
    // Binary mode keeps UTF-16 bytes from being altered as line endings on platforms that
    // translate them.
    std::ifstream file(o.positional[0], std::ios::binary);
    if (!file) return Failure{ERROR_FILE_NOT_FOUND, "Cannot read " + o.positional[0] + "."};
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // Fails only for big-endian UTF-16; a wrong header is found later by ImportText.
    const auto text = DecodeRegFile(bytes.str());
    if (!text) return Failure{ERROR_INVALID_PARAMETER, "The file is not a registry file."};
    std::string error;
    if (const LONG status = ImportText(*text, &error); status != ERROR_SUCCESS)
        return Failure{status, error};
    out << "The operation completed successfully.\n";
    return std::nullopt;
}

using Command = std::optional<Failure> (*)(const Options&, std::ostream&);

// The keys are in lower case because Run lowercases the operation before looking it up.
// ParseOptions compares with the same words, so a new command with switches needs a change there
// too.
const std::map<std::string, Command>& Commands() {
    static const std::map<std::string, Command> commands = {
        {"query", Query}, {"add", Add}, {"delete", Delete}, {"export", Export}, {"import", Import}};
    return commands;
}

// ---- .reg files ----

std::string QuoteRegString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Only these two characters are escaped, the same two that TakeQuoted undoes: a\b is
        // written as "a\\b".
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool PlainText(std::string_view text) {
    // The length 3 is needed: a string_view made from the literal alone would stop at the leading
    // NUL and hold nothing.
    return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

std::string HexValue(std::string prefix, std::string_view bytes) {
    // Wrapped as regedit wraps: continued lines end in a backslash and start with two blanks.
    std::string out = std::move(prefix);
    // The prefix counts towards the first line's width. After "@=hex:" at 6 columns, 24 bytes
    // bring it to 78 and break the line; a continued line starts at 2 and takes 25, reaching 77.
    std::size_t column = out.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
        out += pair;
        column += 2;
        // No comma follows the last byte, since ParseHexList refuses a list that ends in one; a
        // break can thus only come after a comma.
        if (i + 1 < bytes.size()) {
            out += ',';
            ++column;
            if (column >= 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    return out;
}

// Chooses the most readable form that keeps the data: quoted text, dword, hex for binary, and
// otherwise hex with the type number in parentheses. ParseValueData reads all four back.
std::string ExportValue(const Entry& e) {
    const std::string name = e.name.empty() ? "@" : QuoteRegString(e.name);
    // A quoted string cannot carry a NUL or a line break, so such a REG_SZ goes to the hex form
    // below.
    if (e.type == REG_SZ && PlainText(e.data)) return name + "=" + QuoteRegString(e.data);
    // A REG_DWORD of another length cannot be written with dword: and keeps its bytes as hex(4).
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
        // The NUL is added before the conversion and so becomes two bytes: a REG_EXPAND_SZ "A" is
        // written as hex(2):41,00,00,00. A REG_MULTI_SZ already carries its own NULs.
        if (e.type != REG_MULTI_SZ && (bytes.empty() || bytes.back() != '\0')) bytes += '\0';
        bytes = Utf8ToUtf16Le(bytes);
    }
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "=hex(%x):", static_cast<unsigned>(e.type));
    return HexValue(name + prefix, bytes);
}

// Appends this key's section and then those of its subkeys, so a parent always stands before its
// children in the file. On failure text keeps what was added up to then, which the caller must
// discard.
LONG ExportKey(HKEY key, const std::string& fullName, std::string* text) {
    std::vector<Entry> values;
    if (const LONG status = Values(key, &values); status != ERROR_SUCCESS) return status;
    // Puts the unnamed value first and leaves the others in the order in which Values gave them.
    std::stable_partition(values.begin(), values.end(),
                          [](const Entry& e) { return e.name.empty(); });
    *text += "[" + fullName + "]\n";
    for (const Entry& e : values) *text += ExportValue(e) + "\n";
    *text += "\n";
    std::vector<std::string> subKeys;
    if (const LONG status = SubKeys(key, &subKeys); status != ERROR_SUCCESS) return status;
    return EachSubKey(key, subKeys, [&](HKEY child, const std::string& s) {
        return ExportKey(child, fullName + "\\" + s, text);
    });
}

// One change that a .reg file asks for.
struct Change {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    // Parts joined by backslashes; empty for HKEY_CURRENT_USER itself.
    std::string key;  // below HKEY_CURRENT_USER
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// A quoted .reg string at the start of text, with \\ and \" undone; the rest after it.
std::optional<std::string> TakeQuoted(std::string_view* text) {
    if (text->empty() || text->front() != '"') return std::nullopt;
    std::string out;
    // Starts after the opening quote. A backslash before any other character is kept as it is, so
    // "a\b" still reads as a\b.
    for (std::size_t i = 1; i < text->size(); ++i) {
        const char c = (*text)[i];
        if (c == '\\' && i + 1 < text->size() &&
            ((*text)[i + 1] == '\\' || (*text)[i + 1] == '"')) {
            out += (*text)[++i];
        } else if (c == '"') {
            // Moves the view past the closing quote only on success; when the quote is missing,
            // the caller's view is unchanged.
            text->remove_prefix(i + 1);
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// Reads "01,a,ff" as the bytes 01 0A FF; blanks around an item are allowed. An empty list is valid
// and gives empty data, but an empty item, more than two digits or a trailing comma refuses it.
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
        // Without this test a trailing comma followed only by blanks would end the loop as if the
        // list were complete.
        if (Trim(list).empty()) return std::nullopt;
    }
    return out;
}

// Reads the part after "=" into change, whose key and name the caller has set. On false change may
// be half filled and must be dropped, as ParseRegText does.
bool ParseValueData(std::string_view data, bool unicode, Change* change) {
    if (data == "-") {
        change->kind = Change::DeleteValue;
        return true;
    }
    change->kind = Change::SetValue;
    if (!data.empty() && data.front() == '"') {
        const auto text = TakeQuoted(&data);
        // Only blanks may follow the closing quote, so a comment behind a string makes the line
        // invalid.
        if (!text || !Trim(data).empty()) return false;
        change->type = REG_SZ;
        change->data = *text;
        return true;
    }
    if (StartsNoCase(data, "dword:")) {
        const std::string_view digits = Trim(data.substr(6));
        // Fewer than 8 digits are fine: dword:1f is 31, stored as 1F 00 00 00.
        if (digits.empty() || digits.size() > 8) return false;
        const auto value = ParseNumber("0x" + std::string(digits), 0xffffffffu);
        if (!value) return false;
        change->type = REG_DWORD;
        change->data = LittleEndian(*value, 4);
        return true;
    }
    DWORD type = REG_BINARY;
    std::string_view list;
    if (StartsNoCase(data, "hex:")) {
        list = data.substr(4);
    } else if (StartsNoCase(data, "hex(")) {
        const std::size_t close = data.find("):");
        if (close == std::string_view::npos) return false;
        // The number in parentheses is hex, so hex(b) is type 11, REG_QWORD. Empty parentheses
        // fail, as ParseNumber is left with a bare 0x.
        const auto t = ParseNumber("0x" + std::string(data.substr(4, close - 4)), 0xffffffffu);
        if (!t) return false;
        type = static_cast<DWORD>(*t);
        list = data.substr(close + 2);
    } else {
        return false;
    }
    auto bytes = ParseHexList(list);
    if (!bytes) return false;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // Under the version 5 header the bytes are UTF-16LE and are converted first, so that the
        // terminating NUL is a single byte when it is removed next.
        if (unicode) *bytes = Utf16LeToUtf8(*bytes);
        // Single texts are kept without their NUL, as the program keeps them.
        if (type != REG_MULTI_SZ && !bytes->empty() && bytes->back() == '\0') bytes->pop_back();
    }
    change->type = type;
    change->data = std::move(*bytes);
    return true;
}

// Reads the whole file before anything is changed, so a bad line changes nothing.
std::optional<std::vector<Change>> ParseRegText(std::string_view text, std::string* error) {
    std::vector<std::string> lines;
    {
        std::istringstream in{std::string(text)};
        std::string line;
        while (std::getline(in, line)) {
            // getline splits at \n and leaves the \r of a \r\n ending in place.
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
    // Tells only how texts in hex lists are encoded. The text of the file itself has already been
    // decoded by DecodeRegFile.
    const bool unicode = header == kHeader5;
    if (!unicode && header != kHeader4) {
        *error = "The file is not a registry file.";
        return std::nullopt;
    }
    std::vector<Change> changes;
    std::optional<std::string> key;  // the current key, none after a deletion
    for (++i; i < lines.size(); ++i) {
        // Taken before continued lines are joined, so an error in a long hex list names the line
        // where the value starts.
        const std::size_t lineNumber = i + 1;
        std::string line(Trim(lines[i]));
        // Hex lists may go on over several lines, each ending in a backslash.
        while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos &&
               i + 1 < lines.size()) {
            // The backslash goes and the next line follows without its indentation: "hex:01,\" and
            // "  02" become "hex:01,02".
            line.pop_back();
            line += Trim(lines[++i]);
        }
        if (line.empty() || line.front() == ';') continue;
        auto bad = [&](const char* why) {
            *error = "Line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        };
        if (line.front() == '[') {
            if (line.back() != ']') return bad("a key name must end with ].");
            // The tests above ensure at least two characters, since a lone "[" does not end in
            // "]"; the length cannot wrap.
            std::string_view name = std::string_view(line).substr(1, line.size() - 2);
            const bool remove = !name.empty() && name.front() == '-';
            if (remove) name.remove_prefix(1);
            const auto path = ParseKeyName(name);
            if (!path) return bad("only keys of HKEY_CURRENT_USER can be imported.");
            const std::string subKey = Join(*path, "\\");
            if (remove) {
                if (path->empty()) return bad("HKEY_CURRENT_USER itself cannot be deleted.");
                changes.push_back({Change::DeleteKey, subKey, {}, REG_NONE, {}});
                // Values that follow a deleted key have nowhere to go and are refused until the
                // next key line.
                key.reset();
            } else {
                // A key line is a change of its own, so a key without values is created as well.
                changes.push_back({Change::CreateKey, subKey, {}, REG_NONE, {}});
                key = subKey;
            }
            continue;
        }
        // Also covers values before the first key line.
        if (!key) return bad("a value outside a key.");
        std::string_view rest(line);
        std::string name;
        if (rest.front() == '@') {
            // "@" leaves name empty, which selects the unnamed value.
            rest.remove_prefix(1);
        } else if (auto quoted = TakeQuoted(&rest)) {
            name = std::move(*quoted);
        } else {
            return bad("a value name must be @ or in double quotes.");
        }
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=') return bad("= expected after the value name.");
        Change change{Change::SetValue, *key, name, REG_NONE, {}};
        // DeleteValue is set inside ParseValueData when the data is a lone "-"; otherwise the kind
        // stays SetValue.
        if (!ParseValueData(Trim(rest.substr(1)), unicode, &change))
            return bad("the value's data cannot be read.");
        changes.push_back(std::move(change));
    }
    return changes;
}

LONG Apply(const Change& c) {
    if (c.kind == Change::DeleteKey) {
        const LONG status = RegDeleteTreeA(HKEY_CURRENT_USER, c.key.c_str());
        // An import describes the state wanted, so deleting a key that is already absent counts as
        // done; deleting an absent value below is treated alike.
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    HKEY raw = 0;
    // Opens the key if it exists and creates it otherwise, so one call serves CreateKey and both
    // kinds of value change.
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, c.key.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, kAccess, nullptr, &raw, nullptr);
    const Key key(raw);
    if (status != ERROR_SUCCESS || c.kind == Change::CreateKey) return status;
    if (c.kind == Change::DeleteValue) {
        status = RegDeleteValueA(key.get(), c.name.c_str());
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    // A value of the same name is replaced, type included.
    return RegSetValueExA(key.get(), c.name.c_str(), 0, c.type,
                          reinterpret_cast<const BYTE*>(c.data.data()),
                          static_cast<DWORD>(c.data.size()));
}

}  // namespace

std::string Usage() {
    return "Usage:\n"
           "  linetick-reg query  KEY [/v NAME | /ve] [/s]\n"
           "  linetick-reg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
           "  linetick-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
           "  linetick-reg export KEY FILE [/y]\n"
           "  linetick-reg import FILE\n"
           "\n"
           "  KEY     HKCU\\SubKey or HKEY_CURRENT_USER\\SubKey (names in any case)\n"
           "  /v      the value NAME;  /ve  the unnamed value, (Default);  /va  every value\n"
           "  /s      query: the key and every key below it;  add: the separator of the\n"
           "          texts of a REG_MULTI_SZ (\\0 unless given)\n"
           "  /t      REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD,\n"
           "          REG_DWORD_BIG_ENDIAN, REG_QWORD, REG_BINARY, REG_NONE\n"
           "  /d      the data: a text, a number in decimal or 0x hex, or hex digits\n"
           "  /f /y   accepted; nothing is ever asked\n"
           "  delete without /v, /ve or /va removes the key with everything below it.\n"
           "  export writes a .reg file (Windows Registry Editor Version 5.00, UTF-16);\n"
           "  import reads one (also REGEDIT4, UTF-8).\n"
           "\n"
           "Exit status 0 on success, 1 on failure (one line on standard error).\n";
}

std::optional<std::vector<std::string>> ParseKeyName(std::string_view keyName) {
    std::string_view rest;
    bool matched = false;
    for (const std::string_view root :
         {std::string_view("HKEY_CURRENT_USER"), std::string_view("HKCU")}) {
        // The root must be followed by a backslash or the end of the name, so "HKCUX" is not taken
        // for HKCU with something behind it.
        if (StartsNoCase(keyName, root) &&
            (keyName.size() == root.size() || keyName[root.size()] == '\\')) {
            rest = keyName.substr(root.size());
            matched = true;
            break;
        }
    }
    if (!matched) return std::nullopt;
    std::vector<std::string> path;
    while (!rest.empty()) {
        if (rest.front() == '\\') {
            rest.remove_prefix(1);
            continue;
        }
        const std::size_t end = rest.find('\\');
        path.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        // The backslash itself stays at the front, to be dropped in the next round.
        rest.remove_prefix(end);
    }
    return path;
}

// Gives a name for any number, so a query can print values of types that TypeOfName does not
// accept for add.
std::string TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_DWORD_BIG_ENDIAN:
            return "REG_DWORD_BIG_ENDIAN";
        case 6:
            return "REG_LINK";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case 8:
            return "REG_RESOURCE_LIST";
        case 9:
            return "REG_FULL_RESOURCE_DESCRIPTOR";
        case 10:
            return "REG_RESOURCE_REQUIREMENTS_LIST";
        case REG_QWORD:
            return "REG_QWORD";
        default:
            return "REG_UNKNOWN(" + std::to_string(type) + ")";
    }
}

std::optional<DWORD> TypeOfName(std::string_view name) {
    for (const DWORD t : {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
                          REG_DWORD_BIG_ENDIAN, REG_MULTI_SZ, REG_QWORD}) {
        // Compares with TypeName's own spelling, so the two functions cannot drift apart; case is
        // ignored.
        if (EqualNoCase(name, TypeName(t))) return t;
    }
    return std::nullopt;
}

// Makes the text for a query's row. It is for display and does not always keep everything: a text
// is cut at its first NUL, and a number of the wrong length is shown as hex digits.
std::string DataText(DWORD type, std::string_view bytes) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return std::string(bytes.substr(0, bytes.find('\0')));
        case REG_MULTI_SZ: {
            std::vector<std::string> texts;
            while (!bytes.empty()) {
                const std::size_t end = bytes.find('\0');
                const std::string_view text = bytes.substr(0, end);
                // An empty text ends the list: "a", NUL, "b", NUL, NUL gives a\0b. A last text
                // without its NUL is still shown.
                if (text.empty() && end != std::string_view::npos) break;  // the closing NUL
                texts.emplace_back(text);
                if (end == std::string_view::npos) break;
                bytes.remove_prefix(end + 1);
            }
            return Join(texts, "\\0");
        }
        case REG_DWORD:
            if (bytes.size() == 4) return Hex(FromLittleEndian(bytes));
            break;
        case REG_DWORD_BIG_ENDIAN:
            if (bytes.size() == 4) {
                // Turned round so that one decoder serves both orders: 00 00 00 05 becomes 05 00
                // 00 00 and prints as 0x5.
                const std::string reversed(bytes.rbegin(), bytes.rend());
                return Hex(FromLittleEndian(reversed));
            }
            break;
        case REG_QWORD:
            if (bytes.size() == 8) return Hex(FromLittleEndian(bytes));
            break;
        default:
            break;
    }
    std::string hex;
    for (const char c : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}

// Turns the argument of /d into the bytes to store, or nothing if the text does not suit the type.
// separator matters for REG_MULTI_SZ alone.
std::optional<std::string> DataBytes(DWORD type, std::string_view text,
                                     std::string_view separator) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return std::string(text);
        case REG_MULTI_SZ: {
            std::string out;
            // An empty separator would be found at position 0 each time and take nothing off the
            // text, so the loop would never end.
            if (separator.empty()) return std::nullopt;
            while (!text.empty()) {
                const std::size_t end = text.find(separator);
                out += text.substr(0, end);
                out += '\0';
                if (end == std::string_view::npos) break;
                text.remove_prefix(end + separator.size());
            }
            // A second NUL closes the list: "a,b" split at "," is stored as a, NUL, b, NUL, NUL.
            // An empty text gives the closing NUL alone.
            return out + '\0';
        }
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN: {
            const auto value = ParseNumber(text, 0xffffffffu);
            if (!value) return std::nullopt;
            std::string bytes = LittleEndian(*value, 4);
            if (type == REG_DWORD_BIG_ENDIAN) std::reverse(bytes.begin(), bytes.end());
            return bytes;
        }
        case REG_QWORD: {
            const auto value = ParseNumber(text, UINT64_MAX);
            if (!value) return std::nullopt;
            return LittleEndian(*value, 8);
        }
        default:
            // REG_BINARY and REG_NONE are typed as plain hex digits.
            return HexBytes(text);
    }
}

std::string StatusText(LONG status) {
    switch (status) {
        case ERROR_FILE_NOT_FOUND:
            return "The system was unable to find the specified registry key or value.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_INVALID_HANDLE:
            return "The handle is invalid.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough memory resources are available to process this command.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        case ERROR_DISK_FULL:
            return "There is not enough space on the disk.";
        case ERROR_BUSY:
            return "The requested resource is in use.";
        case ERROR_BADDB:
            return "The configuration registry database is corrupt.";
        case ERROR_REGISTRY_IO_FAILED:
            return "An I/O operation initiated by the registry failed unrecoverably.";
        case ERROR_KEY_DELETED:
            return "Illegal operation attempted on a registry key that has been marked for "
                   "deletion.";
        default:
            // Statuses not listed still show their number, so the message is never empty.
            return "The registry call failed with status " + std::to_string(status) + ".";
    }
}

// Leaves text alone if the name is invalid or the key cannot be opened; a failure later in the
// walk leaves it incomplete. The result has \n endings and is UTF-8; EncodeRegFile gives it its
// file form.
LONG ExportText(const std::string& keyName, std::string* text) {
    const auto path = ParseKeyName(keyName);
    if (!path) return ERROR_INVALID_PARAMETER;
    Key key;
    std::string fullName;
    if (const LONG status = OpenStored(*path, &key, &fullName); status != ERROR_SUCCESS)
        return status;
    *text = std::string(kHeader5) + "\n\n";
    return ExportKey(HandleOf(key), fullName, text);
}

std::optional<std::string> DecodeRegFile(std::string_view bytes) {
    // The byte order mark decides the encoding and is removed, since the header comparison would
    // fail with it in front.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return Utf16LeToUtf8(bytes.substr(2));
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return std::nullopt;
    // Without a mark the bytes pass as they are, which is how UTF-8 and plain ASCII files are
    // read.
    return std::string(bytes);
}

std::string EncodeRegFile(std::string_view text) {
    std::string crlf;
    for (const char c : text) {
        // Adds a carriage return only where none precedes, so a text that already has \r\n endings
        // is not doubled.
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
        crlf += c;
    }
    return "\xFF\xFE" + Utf8ToUtf16Le(crlf);
}

// Does the parsing half of ImportText and touches no registry key. The count includes one change
// for each key line, so a key with two values counts as 3.
std::optional<std::size_t> CheckRegText(std::string_view text, std::string* error) {
    const auto changes = ParseRegText(text, error);
    if (!changes) return std::nullopt;
    return changes->size();
}

LONG ImportText(std::string_view text, std::string* error) {
    const auto changes = ParseRegText(text, error);
    if (!changes) return ERROR_INVALID_PARAMETER;
    // Set inside the transaction's function, because the first failing change has to be told apart
    // from a failure of the transaction itself.
    LONG failed = ERROR_SUCCESS;
    const LONG status = lt::RegRunInTransaction([&] {
        for (const Change& c : *changes) {
            if ((failed = Apply(c)) != ERROR_SUCCESS) {
                *error = StatusText(failed) + " (key HKEY_CURRENT_USER\\" + c.key + ")";
                // Stops at the first failure, so later changes are not tried and error names the
                // key concerned.
                return;
            }
        }
    });
    // A change's own failure comes first, so that its message naming the key is kept.
    if (failed != ERROR_SUCCESS) return failed;
    if (status != ERROR_SUCCESS) *error = StatusText(status);
    return status;
}

// Results go to out and the error line to err; the return value, 0 or 1, is meant as the exit
// status. args starts with the operation, without the program's name.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && IsHelp(args[0])) {
        out << Usage();
        return 0;
    }
    auto fail = [&](const Failure& f) {
        err << "ERROR: " << (f.message.empty() ? StatusText(f.status) : f.message) << "\n";
        return 1;
    };
    if (args.empty()) return fail(Syntax());
    std::string op;
    for (const char c : args[0]) op += Lower(c);
    const auto command = Commands().find(op);
    if (command == Commands().end()) return fail(Syntax());
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Help anywhere after the operation wins before any option is parsed, so no command runs.
    if (std::any_of(rest.begin(), rest.end(), IsHelp)) {
        out << Usage();
        return 0;
    }
    Options options;
    if (auto f = ParseOptions(op, rest, &options)) return fail(*f);
    // Handlers write their output only after their work has succeeded, so a failure puts just the
    // error line on err.
    if (auto f = command->second(options, out)) return fail(*f);
    return 0;
}

}  // namespace lt::regtool
