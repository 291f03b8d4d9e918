// linetick-reg's command line: the five commands, their switches and their messages.
#include "tools/reg_commands.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string_view>
#include <utility>

#include "tools/reg_data.h"
#include "tools/reg_file.h"
#include "tools/reg_keys.h"
#include "tools/reg_text.h"
#include "tools/utf_codec.h"

namespace lt::regtool {
namespace {

// A failure that ends the command: the status, or a message of its own.
struct Failure {
    // Run turns this into text only when message is empty. The exit status is 1 whatever it holds.
    LONG status = ERROR_SUCCESS;
    std::string message;
};

// What ParseOptions found. The optionals tell "not given" from "given as an empty text": /v with
// an empty name still counts as given. Whether the switches suit each other beyond the value
// choice is left to the commands.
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

// Matches in any case, with a slash or a dash. The length test comes first, so an empty argument
// is never indexed and "/ve" is not taken for "v".
bool IsSwitch(const std::string& arg, std::string_view name) {
    return arg.size() == name.size() + 1 && (arg[0] == '/' || arg[0] == '-') &&
           EqualNoCase(std::string_view(arg).substr(1), name);
}

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "/?" || arg == "-?" || arg == "-h";
}

constexpr std::string_view kVersion = LINETICK_VERSION;

Failure Syntax() {
    return {ERROR_INVALID_PARAMETER, "Invalid syntax. Type \"linetick-reg --help\" for usage."};
}

// Parses the arguments after the operation; the switches allowed depend on it.
std::optional<Failure> ParseOptions(const std::string& op, const std::vector<std::string>& args,
                                    Options* o) {
    // op must already be in lower case, as Run makes it.
    const bool isQuery = op == "query", isAdd = op == "add", isDelete = op == "delete";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on, so the value is not read again as a switch. It is taken as it stands: "/d
        // /f" makes "/f" the data.
        auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if ((isQuery || isAdd || isDelete) && IsSwitch(a, "v")) {
            // /v, /ve and /va exclude each other and may not be repeated, so a command sees at
            // most one of them.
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
            // In query /s takes no value; in add, below, the same switch takes the separator that
            // follows.
            o->recurse = true;
        } else if (isAdd && IsSwitch(a, "s")) {
            // The repeat is tested first, so a second /s is refused before next() consumes
            // anything. The assignment then doubles as the test for a missing value; /t and /d
            // work the same way.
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
            // Only unknown switches with a slash are refused above; one with a dash lands here and
            // is treated as a key or file name.
            o->positional.push_back(a);
        }
    }
    return std::nullopt;
}

// Reads only the first positional argument, so each caller checks the count itself. An empty path
// can come out of it, which Delete has to guard against.
std::optional<Failure> KeyPath(const Options& o, std::vector<std::string>* path) {
    if (o.positional.empty()) return Syntax();
    auto parsed = ParseKeyName(o.positional[0]);
    if (!parsed) return Failure{ERROR_INVALID_PARAMETER, "Invalid key name."};
    // A path of exactly kMaxDepth names passes; one more is refused before any key is opened or
    // created.
    if (parsed->size() > kMaxDepth) return Failure{ERROR_INVALID_PARAMETER, TooDeepText("The key")};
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
// recurse every key below it in name order, down to kMaxDepth below the root.
// Counts the value rows printed.
LONG QueryKey(std::ostream& out, HKEY key, const std::string& fullName, std::size_t depth,
              const Options& o, int* matches) {
    std::vector<Entry> rows;
    if (o.valueName || o.defaultValue) {
        Entry e;
        // /ve asks for the empty name, which is how the registry calls the unnamed value.
        const std::string name = o.valueName ? *o.valueName : std::string();
        // A missing value ends in one of three ways. With /ve alone it prints a "(value not set)"
        // row and succeeds; with /v alone it is a failure; with /s it is no error, because a key
        // further down may still have the value.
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

    // When one value was asked for, a key without it prints nothing, so a recursive search shows
    // only the keys that match.
    const bool filtered = o.valueName || o.defaultValue;
    if (!filtered || !rows.empty()) {
        out << "\n" << fullName << "\n";
        for (const Entry& e : rows) PrintRow(out, e);
        *matches += static_cast<int>(rows.size());
    }
    std::vector<std::string> subKeys;
    if (const LONG status = SubKeys(key, &subKeys); status != ERROR_SUCCESS) return status;
    if (!o.recurse) {
        // Without /s the direct subkeys are listed by full name, but not when a single value was
        // asked for.
        if (!filtered && !subKeys.empty()) {
            out << "\n";
            for (const std::string& s : subKeys) out << fullName << "\\" << s << "\n";
        }
        if (!filtered || !rows.empty()) out << "\n";
        return ERROR_SUCCESS;
    }
    // depth is the number of names from the root to this key. A key at kMaxDepth is still printed,
    // but subkeys below it end the query with kTooDeep, which also bounds the recursion.
    if (!subKeys.empty() && depth >= kMaxDepth) return kTooDeep;
    return EachSubKey(key, subKeys, [&](HKEY child, const std::string& s) {
        // The same matches pointer goes down the whole tree, so the count covers every key
        // visited. Below HKEY_CURRENT_USER\A, the subkey B is shown as HKEY_CURRENT_USER\A\B.
        return QueryKey(out, child, fullName + "\\" + s, depth + 1, o, matches);
    });
}

std::optional<Failure> Query(const Options& o, std::ostream& out, std::ostream& /*err*/) {
    std::vector<std::string> path;
    if (auto f = KeyPath(o, &path)) return f;
    if (o.positional.size() != 1) return Syntax();
    Key key;
    std::string fullName;
    if (const LONG status = OpenStored(path, &key, &fullName); status != ERROR_SUCCESS)
        return Failure{status, {}};
    // The rows are gathered here first, so a failure deep in the tree leaves no half listing on
    // out.
    std::ostringstream text;
    int matches = 0;
    if (const LONG status = QueryKey(text, HandleOf(key), fullName, path.size(), o, &matches);
        status != ERROR_SUCCESS)
        return Failure{status, status == kTooDeep ? TooDeepText("A key") : std::string()};
    out << text.str();
    // A recursive search that finds nothing reports 0 matches and still succeeds, unlike a plain
    // query for a missing value.
    if (o.recurse) out << "\nEnd of search: " << matches << " match(es) found.\n";
    return std::nullopt;
}

// The refusal of a name or text that is not UTF-8, which the hive never takes from us.
Failure NotUtf8(const std::string& what) {
    return {ERROR_INVALID_PARAMETER, what + " is not valid UTF-8."};
}

// Checks the key name, value name, type and data before it touches the store, so a refused command
// does not leave a new key behind. Keep new checks above RegCreateKeyExA.
std::optional<Failure> Add(const Options& o, std::ostream& out, std::ostream& /*err*/) {
    std::vector<std::string> path;
    if (auto f = KeyPath(o, &path)) return f;
    if (o.positional.size() != 1) return Syntax();
    // The name is repaired for the message, since the bytes being refused would otherwise go to
    // the terminal as they are.
    if (!IsUtf8(o.positional[0])) return NotUtf8("The key name " + RepairedUtf8(o.positional[0]));
    // Without /v the name is empty, which covers /ve as well as /t or /d given alone.
    const std::string name = o.valueName.value_or("");
    if (!IsUtf8(name)) return NotUtf8("The value name " + ValueLabel(name));
    DWORD type = REG_SZ;
    if (o.type) {
        const auto t = TypeOfName(*o.type);
        if (!t) return Failure{ERROR_INVALID_PARAMETER, "Invalid type: " + *o.type + "."};
        type = *t;
    }
    // type is REG_SZ unless /t says otherwise, so /s also needs /t REG_MULTI_SZ.
    if (o.separator && type != REG_MULTI_SZ) return Syntax();
    std::string bytes;
    // The number types take a missing /d as "0"; for the other types bytes then stays empty.
    if (o.data || type == REG_DWORD || type == REG_QWORD || type == REG_DWORD_BIG_ENDIAN) {
        const std::string text = o.data.value_or("0");
        // The default separator is two characters, a backslash and a zero digit, not a NUL byte:
        // a\0b typed on the command line splits into a and b.
        const auto parsed = DataBytes(type, text, o.separator.value_or("\\0"));
        if (!parsed)
            return Failure{ERROR_INVALID_PARAMETER,
                           "Invalid data for " + TypeName(type) + ": " + text};
        bytes = *parsed;
    }
    // Tested on the converted bytes and only for text types, as binary data may hold any bytes.
    if (IsText(type) && !IsUtf8(bytes)) return NotUtf8("The data of " + ValueLabel(name));

    HKEY raw = 0;
    const std::string subKey = Join(path, "\\");
    // Opens the key if it exists and otherwise creates it, with any missing keys above it.
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, kAccess, nullptr, &raw, nullptr);
    // Takes over the handle before the status is tested, so it has an owner on the early return
    // too.
    const Key key(raw);
    if (status != ERROR_SUCCESS) return Failure{status, {}};
    // /t or /d alone set the unnamed value, as reg.exe does.
    if (o.valueName || o.defaultValue || o.type || o.data) {
        // Not reached when only a key was given; add then just makes sure that the key exists.
        status = RegSetValueExA(key.Get(), name.c_str(), 0, type,
                                reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size()));
        if (status != ERROR_SUCCESS) return Failure{status, {}};
    }
    out << "The operation completed successfully.\n";
    return std::nullopt;
}

// Without a value switch the whole key goes, with everything below it; with one, the key stays and
// only its values are touched.
std::optional<Failure> Delete(const Options& o, std::ostream& out, std::ostream& /*err*/) {
    std::vector<std::string> path;
    if (auto f = KeyPath(o, &path)) return f;
    if (o.positional.size() != 1) return Syntax();
    const std::string subKey = Join(path, "\\");
    LONG status = ERROR_SUCCESS;
    if (!o.valueName && !o.defaultValue && !o.allValues) {
        // An empty path stands for HKEY_CURRENT_USER itself, and deleting that tree would wipe the
        // entire store. Deleting values directly under the root is still allowed.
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
                std::vector<Entry> entries;
                // The names are collected before the first deletion, because deleting during an
                // enumeration by index shifts the values that follow.
                inner = Values(key.Get(), &entries);
                for (const Entry& e : entries) {
                    if (inner != ERROR_SUCCESS) break;
                    inner = RegDeleteValueA(key.Get(), e.name.c_str());
                }
            });
            if (status == ERROR_SUCCESS) status = inner;
        } else if (status == ERROR_SUCCESS) {
            // With /ve valueName is empty, so the unnamed value is the one deleted.
            status = RegDeleteValueA(key.Get(), o.valueName.value_or("").c_str());
        }
    }
    if (status != ERROR_SUCCESS) return Failure{status, {}};
    out << "The operation completed successfully.\n";
    return std::nullopt;
}

std::optional<Failure> Export(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.positional.size() != 2) return Syntax();
    // Only a check, for a clear message; ExportText gets the name as typed.
    if (!ParseKeyName(o.positional[0]))
        return Failure{ERROR_INVALID_PARAMETER, "Invalid key name."};
    std::string text;
    std::vector<std::string> warnings;
    // The text is complete before the file is opened, so a key that cannot be exported does not
    // truncate a file already there.
    if (const LONG status = ExportText(o.positional[0], &text, &warnings); status != ERROR_SUCCESS)
        return Failure{status, status == kTooDeep ? TooDeepText("A key") : std::string()};
    std::ofstream file(o.positional[1], std::ios::binary | std::ios::trunc);
    file << EncodeRegFile(text);
    // Closing flushes the buffer, so a write that fails only at the end, as on a full disk, is
    // seen by the test below.
    file.close();
    if (!file) return Failure{ERROR_ACCESS_DENIED, "Cannot write " + o.positional[1] + "."};
    // Warnings come only after the file is written and do not change the exit status.
    for (const std::string& w : warnings) err << "WARNING: " << w << "\n";
    out << "The operation completed successfully.\n";
    return std::nullopt;
}

std::optional<Failure> Import(const Options& o, std::ostream& out, std::ostream& /*err*/) {
    if (o.positional.size() != 1) return Syntax();
    // Binary mode hands DecodeRegFile the exact bytes, which matters because the file may be
    // UTF-16 or UTF-8.
    std::ifstream file(o.positional[0], std::ios::binary);
    if (!file) return Failure{ERROR_FILE_NOT_FOUND, "Cannot read " + o.positional[0] + "."};
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::string error;
    const auto text = DecodeRegFile(bytes.str(), &error);
    if (!text) return Failure{ERROR_INVALID_PARAMETER, error};
    // If error is still empty after a failure, Run falls back to the text for the status.
    if (const LONG status = ImportText(*text, &error); status != ERROR_SUCCESS)
        return Failure{status, error};
    out << "The operation completed successfully.\n";
    return std::nullopt;
}

// A command writes its result to out; err takes warnings, a failure is returned.
using Command = std::optional<Failure> (*)(const Options&, std::ostream& out, std::ostream& err);

// The names must be in lower case, as Run lowers the operation before the lookup. A new command
// that takes switches also needs them allowed in ParseOptions.
const std::map<std::string, Command>& Commands() {
    static const std::map<std::string, Command> commands = {
        {"query", Query}, {"add", Add}, {"delete", Delete}, {"export", Export}, {"import", Import}};
    return commands;
}

}  // namespace

// The limit of 512 levels is written out here, not taken from kMaxDepth, so a change there must be
// repeated in this text.
std::string Usage() {
    return "Usage:\n"
           "  linetick-reg query  KEY [/v NAME | /ve] [/s]\n"
           "  linetick-reg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
           "  linetick-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
           "  linetick-reg export KEY FILE [/y]\n"
           "  linetick-reg import FILE\n"
           "  linetick-reg --help | /?\n"
           "  linetick-reg --version\n"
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
           "  Keys lie at most 512 levels below HKEY_CURRENT_USER, as in Windows: add and\n"
           "  import make none deeper, and query /s and export go no deeper.\n"
           "  Names and texts are UTF-8: add and import refuse any that are not, and export\n"
           "  writes U+FFFD for each bad sequence of one stored by another program.\n"
           "\n"
           "Exit status 0 on success, 1 on failure (one line on standard error).\n";
}

// Finds the command by name, parses the remaining arguments for it and calls it. Every failure,
// from the parser or the command, goes through fail, which keeps the output to one ERROR line and
// the exit status to 1.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && IsHelp(args[0])) {
        out << Usage();
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        out << "linetick-reg " << kVersion << "\n";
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
    // Help is looked for before the switches are parsed, so it wins even in the place of a value:
    // "add KEY /d -h" prints the usage and stores nothing.
    if (std::any_of(rest.begin(), rest.end(), IsHelp)) {
        out << Usage();
        return 0;
    }
    Options options;
    if (auto f = ParseOptions(op, rest, &options)) return fail(*f);
    if (auto f = command->second(options, out, err)) return fail(*f);
    return 0;
}

}  // namespace lt::regtool
