// Start at logon: the Run value "Linetick" mirrored as an XDG autostart entry whose
// Exec runs exactly the program named, however awkward its folder.
#include "platform/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hive.h"
#include "platform/registry.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The tests first check the pure text functions: the Exec line, the whole entry and the program
// named by a Run command line. They then write and delete values through the registry calls and
// look at the entry file that results. KeyFileText and ExecArguments are a strict reader of the
// test's own, so what the program writes is parsed back as well as compared. The registry tests
// share one hive and one entry path, and the fixture closes the hive after each of them.
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// What a desktop reads from a string value (TryExec's plain path): blanks around it
// dropped, then the key file's string escapes undone. Nothing for an escape those
// rules do not allow.
std::optional<std::string> KeyFileText(std::string_view value) {
    while (value.starts_with(' ')) value.remove_prefix(1);
    while (value.ends_with(' ')) value.remove_suffix(1);
    // The blanks go before the escapes are undone, so one written as \s at either end survives:
    // "\s/opt" reads as " /opt".
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text += value[i];
            continue;
        }
        // Steps onto the escaped character; a backslash with nothing after it is refused.
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '\\':
                text += '\\';
                break;
            default:
                // A backslash before a double quote lands here too, so the one that escapes a
                // quote inside an Exec argument must itself be doubled in the file.
                return std::nullopt;
        }
    }
    return text;
}

// What a desktop reads from an Exec value, by the Desktop Entry rules: undo the
// key file's string escapes, split into arguments honouring double quotes and
// their backslash escapes, then turn %% into %. Nothing for anything those rules
// do not allow.
std::optional<std::vector<std::string>> ExecArguments(std::string_view value) {
    // Two layers of escaping are undone in turn, and the order matters. For a dollar sign the file
    // holds \\$, this step leaves \$, and the quoting rules below leave $. A single backslash in
    // the path therefore stands as four in the file.
    const std::optional<std::string> unescaped = KeyFileText(value);
    if (!unescaped) return std::nullopt;
    const std::string& text = *unescaped;
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (text[i] == '"') {
            // Starts after the opening quote and has no end condition of its own: it leaves by the
            // closing quote or returns when the text runs out.
            for (++i;; ++i) {
                if (i == text.size()) return std::nullopt;  // unclosed
                if (text[i] == '"') break;
                if (text[i] == '\\') {
                    // Inside quotes a backslash may stand only before a double quote, a backquote,
                    // a dollar sign or another backslash. The end is tested first, so text[i] is
                    // not read past it. Refusing other pairs catches a writer that escapes too
                    // much.
                    if (++i == text.size() ||
                        std::string_view("\"`$\\").find(text[i]) == std::string_view::npos)
                        return std::nullopt;
                }
                arg += text[i];
            }
            ++i;
            // The closing quote has to end the argument: "a"b is refused, not joined into ab.
            if (i < text.size() && text[i] != ' ') return std::nullopt;
        } else {
            while (i < text.size() && text[i] != ' ') {
                if (std::string_view("\"'\\><~|&;$*?#()`").find(text[i]) != std::string_view::npos)
                    return std::nullopt;  // reserved characters must be quoted
                arg += text[i++];
            }
        }
        std::string expanded;
        for (std::size_t k = 0; k < arg.size(); ++k) {
            if (arg[k] == '%') {
                // A lone % would start a field code such as %f, which a desktop replaces with
                // something else, so only the doubled form passes: 100%% gives 100%.
                if (k + 1 == arg.size() || arg[k + 1] != '%') return std::nullopt;
                ++k;
            }
            expanded += arg[k];
        }
        // An empty pair of quotes also arrives here and counts as an argument, so a stray one
        // would make the list too long.
        args.push_back(expanded);
    }
    return args;
}

// The label doubles as the test's name, once everything but letters and digits is dropped.
struct ExecCase {
    const char* label;
    std::string program;
    std::string exec;  // as it stands in the file
};

// The expected texts are mostly raw strings, so their backslashes are the very characters in the
// file. In the tab row the program holds a real tab, while the expected text holds a backslash and
// a t.
const ExecCase kExecCases[] = {
    {"plain", "/usr/bin/linetick", R"("/usr/bin/linetick")"},
    {"blanks", "/opt/my apps/linetick", R"("/opt/my apps/linetick")"},
    {"double quotes", "/opt/say \"hi\"/linetick", R"("/opt/say \\"hi\\"/linetick")"},
    {"dollar", "/home/u/$HOME/linetick", R"("/home/u/\\$HOME/linetick")"},
    {"backquotes", "/opt/`id`/linetick", R"("/opt/\\`id\\`/linetick")"},
    {"percent", "/opt/100%/linetick", R"("/opt/100%%/linetick")"},
    {"field codes", "/opt/%f %U/linetick", R"("/opt/%%f %%U/linetick")"},
    {"backslash", "/opt/back\\slash/linetick", R"("/opt/back\\\\slash/linetick")"},
    {"non-ASCII", "/opt/Z\xC3\xA4hler \xE2\x82\xAC/linetick",
     "\"/opt/Z\xC3\xA4hler \xE2\x82\xAC/linetick\""},
    {"tab", "/opt/tab\there/linetick", R"("/opt/tab\there/linetick")"},
    {"line breaks", "/opt/new\nline\r/linetick", R"("/opt/new\nline\r/linetick")"},
    {"folder ending in a slash", "/opt/apps//linetick", R"("/opt/apps//linetick")"},
    {"shell characters", "/opt/'q' ;&|<>~*?#()/linetick", R"("/opt/'q' ;&|<>~*?#()/linetick")"},
    {"blanks at both ends", " /opt/linetick ", R"(" /opt/linetick ")"},
};

class DesktopExec : public testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExec, QuotesAndEscapesThePath) {
    EXPECT_EQ(lt::DesktopExecLine(GetParam().program), GetParam().exec);
}

// Independent of the exact spelling tested above: whatever the line looks like, it must split into
// one argument equal to the path, with no blank, quote or percent sign changing it.
TEST_P(DesktopExec, ReadsBackAsExactlyThatOneProgram) {
    const auto args = ExecArguments(lt::DesktopExecLine(GetParam().program));
    ASSERT_TRUE(args) << lt::DesktopExecLine(GetParam().program);
    EXPECT_EQ(*args, std::vector<std::string>{GetParam().program});
}

TEST_P(DesktopExec, EntryTriesExactlyThatPathUnquoted) {
    const std::string entry = lt::AutostartEntryText(GetParam().program);
    std::istringstream lines(entry);
    std::string line;
    std::vector<std::string> tries;
    // Reads by lines, as a key file is read, so a raw line break in the path would cut the value
    // short and fail the comparison.
    while (std::getline(lines, line))
        if (line.starts_with("TryExec=")) tries.push_back(line.substr(8));
    // All matches were collected so that a repeated key fails here; it also guards front() below.
    ASSERT_EQ(tries.size(), 1u) << entry;
    // Only the string escapes are undone, so quotes or a doubled % would show up as a wrong path.
    // The row with blanks at both ends passes only if they are written as \s.
    EXPECT_EQ(KeyFileText(tries.front()), GetParam().program) << tries.front();
}

INSTANTIATE_TEST_SUITE_P(Folders, DesktopExec, testing::ValuesIn(kExecCases), [](const auto& info) {
    std::string name;
    // GoogleTest wants names without blanks, and different ones for each row, so labels must still
    // differ after this: "double quotes" becomes doublequotes. The cast is needed because isalnum
    // is undefined for a negative char.
    for (const char c : std::string(info.param.label))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
});

// A text that opens with a quote must close it at its very end with something in between. Without
// quotes, blanks do not separate arguments.
TEST(RunCommandLine, NamesOneProgramOrNothing) {
    const struct {
        std::string commandLine;
        std::optional<std::string> program;
    } cases[] = {
        {"\"/opt/my apps/linetick\"", "/opt/my apps/linetick"},
        {"\"/opt/apps//linetick\"", "/opt/apps//linetick"},
        {"/usr/bin/linetick", "/usr/bin/linetick"},
        {"/opt/my apps/linetick", "/opt/my apps/linetick"},  // the whole text is the program
        {"\"/opt/linetick\" --evil", std::nullopt},
        {"\"/opt/linetick\"\"", std::nullopt},
        {"\"/opt/linetick", std::nullopt},
        {"\"\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lt::RunCommandProgram(c.commandLine), c.program) << c.commandLine;
}

// ---- the entry, through the registry ----

LONG SetRun(const char* name, DWORD type, std::string_view data, const char* path = kRun) {
    HKEY key = 0;
    LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, 0x3F, &key);
    // The length is that of the text alone, with no terminating zero counted. The status returned
    // is that of the first call to fail.
    if (status == ERROR_SUCCESS)
        status = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return status;
}

// Gives ERROR_FILE_NOT_FOUND when the value is not there; callers that only tidy up ignore the
// result.
LONG DeleteRun(const char* name) {
    HKEY key = 0;
    LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, 0x3F, &key);
    if (status == ERROR_SUCCESS) status = RegDeleteValueA(key, name);
    RegCloseKey(key);
    return status;
}

fs::path Entry() {
    return lt::test::ConfigHome() + "/autostart/Linetick.desktop";
}

// Reads the bytes unchanged, and gives an empty text for a file that cannot be opened. It follows
// links and would block on a FIFO, so check what is there before calling it.
std::string Text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first line with this key, matched from the line's start, so "Exec" does not pick up the
// TryExec line.
std::optional<std::string> Key(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return std::nullopt;
}

// The mask drops the file type and keeps the permission and set-id bits. If stat fails the zeroed
// struct gives 0.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class Autostart : public testing::Test {
  protected:
    // Runs even after a failed ASSERT, so no test inherits an open hive from the one before.
    void TearDown() override { lt::CloseHive(); }
};

TEST_F(Autostart, RunValueWritesAnEntryThatStartsExactlyTheProgram) {
    // (A command line cannot hold a double quote inside the quoted program.)
    const std::string program = "/opt/my apps/$HOME's `line\\tick` 100%";
    // The quotes belong to the command line, not to the path; the entry has to be there as soon as
    // this call returns.
    ASSERT_EQ(SetRun("Linetick", REG_SZ, "\"" + program + "\""), ERROR_SUCCESS);
    ASSERT_TRUE(fs::exists(Entry()));
    const std::string entry = Text(Entry());
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
    EXPECT_EQ(Key(entry, "Type"), "Application");
    EXPECT_EQ(Key(entry, "Name"), "Linetick");
    EXPECT_EQ(Key(entry, "Icon"), "linetick");
    EXPECT_EQ(Key(entry, "X-GNOME-Autostart-enabled"), "true");
    EXPECT_EQ(Key(entry, "NoDisplay"), "false");
    EXPECT_TRUE(Key(entry, "Comment"));
    const auto exec = Key(entry, "Exec");
    ASSERT_TRUE(exec);
    // An Exec line the reader refuses gives an empty optional, which compares unequal and fails
    // here as well.
    EXPECT_EQ(ExecArguments(*exec), std::vector<std::string>{program});
    // A plain path: a desktop checks it is there before it starts anything.
    const auto tryExec = Key(entry, "TryExec");
    ASSERT_TRUE(tryExec);
    EXPECT_EQ(KeyFileText(*tryExec), program);
    // Only the user's own business.
    EXPECT_EQ(ModeOf(Entry()), 0600u);
    EXPECT_EQ(ModeOf(Entry().parent_path()), 0700u);
    // Nothing half-written is left beside it.
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(Entry().parent_path()))
        files.push_back(f.path().filename().string());
    // The whole listing is compared, so a temporary file under whatever name would be noticed.
    EXPECT_EQ(files, std::vector<std::string>{"Linetick.desktop"});
}

TEST_F(Autostart, EntryPassesTheDesktopFileValidator) {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
    ASSERT_EQ(SetRun("Linetick", REG_SZ, "\"/opt/my apps/linetick\""), ERROR_SUCCESS);
    QString out;
    EXPECT_EQ(lt::test::Run(validator, {QString::fromStdString(Entry().string())}, &out), 0)
        << out.toStdString();
}

TEST_F(Autostart, DeletingTheValueRemovesTheEntry) {
    ASSERT_EQ(SetRun("Linetick", REG_SZ, "\"/usr/bin/linetick\""), ERROR_SUCCESS);
    ASSERT_TRUE(fs::exists(Entry()));
    // Written in one case and deleted in another: value names ignore case, and the entry has to go
    // all the same.
    EXPECT_EQ(DeleteRun("LINETICK"), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(Entry()));
    // Again: nothing there, nothing changes.
    EXPECT_EQ(DeleteRun("Linetick"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(Entry()));
}

TEST_F(Autostart, NamesAndKeyPathIgnoreCase) {
    ASSERT_EQ(SetRun("LINETICK", REG_SZ, "\"/usr/bin/linetick\"",
                     "SOFTWARE\\microsoft\\WINDOWS\\currentversion\\RUN"),
              ERROR_SUCCESS);
    // The file keeps its own spelling, Linetick.desktop, though the value was written in capitals.
    EXPECT_EQ(ExecArguments(*Key(Text(Entry()), "Exec")),
              std::vector<std::string>{"/usr/bin/linetick"});
}

TEST_F(Autostart, OnlyATextNamingOneProgramMakesAnEntry) {
    const struct {
        const char* label;
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"another value of the Run key", "Other", REG_SZ, "\"/usr/bin/other\""},
        {"a number", "Linetick", REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
        {"a program with arguments", "Linetick", REG_SZ, "\"/usr/bin/linetick\" --evil"},
        {"an unclosed quote", "Linetick", REG_SZ, "\"/usr/bin/linetick"},
        {"an empty text", "Linetick", REG_SZ, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Start from a good entry: a value that names no program takes it away.
        ASSERT_EQ(SetRun("Linetick", REG_SZ, "\"/usr/bin/linetick\""), ERROR_SUCCESS);
        ASSERT_TRUE(fs::exists(Entry()));
        ASSERT_EQ(SetRun(c.name, c.type, c.data), ERROR_SUCCESS);
        // A value under another name leaves the good entry alone; the other rows overwrite
        // Linetick itself, and the entry must vanish.
        EXPECT_EQ(fs::exists(Entry()), std::string(c.name) == "Other");
        // Present after the first row only, so the result is not checked.
        DeleteRun("Other");
    }
}

TEST_F(Autostart, ValueOutsideTheRunKeyMakesNoEntry) {
    HKEY key = 0;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                        0, nullptr, 0, 0x3F, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const std::string data = "\"/usr/bin/linetick\"";
    EXPECT_EQ(RegSetValueExA(key, "Linetick", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // RunOnce begins with the same letters as Run, so comparing only the start of the key path
    // would wrongly make an entry.
    EXPECT_FALSE(fs::exists(Entry()));
}

TEST_F(Autostart, EntryFollowsTheCommitOfATransaction) {
    // Starts as true, so the check below also fails if the body was never run.
    bool existedInside = true;
    EXPECT_EQ(lt::RegRunInTransaction([&] {
                  SetRun("Linetick", REG_SZ, "\"/usr/bin/linetick\"");
                  existedInside = fs::exists(Entry());
              }),
              ERROR_SUCCESS);
    // A file cannot be rolled back with the hive, so the entry may change only once the
    // transaction has committed.
    EXPECT_FALSE(existedInside);
    EXPECT_TRUE(fs::exists(Entry()));

    // Rolled back: the entry stays as the hive stays.
    EXPECT_THROW(lt::RegRunInTransaction([&] {
                     // The deletion succeeds inside the transaction, but the exception undoes it,
                     // and the entry must not have gone ahead of the hive.
                     DeleteRun("Linetick");
                     throw std::runtime_error("abandoned");
                 }),
                 std::runtime_error);
    EXPECT_TRUE(fs::exists(Entry()));
}

TEST_F(Autostart, DeletingTheRunKeyTreeRemovesTheEntry) {
    ASSERT_EQ(SetRun("Linetick", REG_SZ, "\"/usr/bin/linetick\""), ERROR_SUCCESS);
    // Deletes from well above the Run key, so the value goes without being named in any call.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Microsoft"), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(Entry()));
}

TEST_F(Autostart, SavingTheSameValueAgainRestoresAMissingEntry) {
    ASSERT_EQ(SetRun("Linetick", REG_SZ, "\"/usr/bin/linetick\""), ERROR_SUCCESS);
    fs::remove(Entry());
    // The value in the hive is already this one, so skipping an unchanged write would leave the
    // file missing.
    ASSERT_EQ(SetRun("Linetick", REG_SZ, "\"/usr/bin/linetick\""), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(Entry()));
}

TEST_F(Autostart, AnythingButARegularFileInTheEntrysPlaceIsNeverReadThrough) {
    // Each would hang the first start (a FIFO), eat memory without end (/dev/zero) or let
    // the program write through a link: none is opened through, none is read.
    const fs::path scratch = lt::test::ConfigHome() + "/elsewhere";
    fs::create_directories(scratch);
    const auto fifo = [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
    const struct {
        const char* label;
        std::function<void(const fs::path& entry, const fs::path& scratch)> make;
        bool replaced;  // false: left in place, the entry not written
    } cases[] = {
        {"a FIFO", [&](const fs::path& e, const fs::path&) { fifo(e); }, true},
        {"a link to a FIFO",
         [&](const fs::path& e, const fs::path& s) {
             fifo(s / "fifo");
             fs::create_symlink(s / "fifo", e);
         },
         true},
        {"a link to /dev/zero",
         [](const fs::path& e, const fs::path&) { fs::create_symlink("/dev/zero", e); }, true},
        {"a link to a regular file",
         [](const fs::path& e, const fs::path& s) {
             std::ofstream(s / "file") << "not an entry\n";
             fs::create_symlink(s / "file", e);
         },
         true},
        {"a link to a copy of the entry itself",
         [](const fs::path& e, const fs::path& s) {
             // The text behind the link is just what would be written, so a comparison made
             // through the link would find nothing to do and leave the link in place.
             std::ofstream(s / "same") << lt::AutostartEntryText("/usr/bin/linetick");
             fs::create_symlink(s / "same", e);
         },
         true},
        {"a folder",
         [](const fs::path& e, const fs::path&) { fs::create_directories(e / "inside"); }, false},
        {"an over-size file",
         [](const fs::path& e, const fs::path&) {
             // One byte more than 64 KiB, 65537 in all. It is a regular file and still has to be
             // replaced.
             std::ofstream(e) << std::string(64 * 1024 + 1, 'x');
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the last row left, a folder with contents included; a link is removed itself
        // and not what it points to.
        fs::remove_all(Entry());
        fs::remove_all(scratch);
        fs::create_directories(Entry().parent_path());
        fs::create_directories(scratch);
        c.make(Entry(), scratch);
        std::map<fs::path, std::string> before;
        // Only regular files are read, since opening the FIFO in here would block the test.
        for (const auto& f : fs::directory_iterator(scratch))
            if (f.is_regular_file()) before[f.path()] = Text(f.path());

        // Succeeds for the folder row too: the value is stored even where its entry cannot be
        // written.
        ASSERT_EQ(SetRun("Linetick", REG_SZ, "\"/usr/bin/linetick\""), ERROR_SUCCESS);

        // Looks at the entry itself; fs::status would follow a link and take one to a regular file
        // for the file wanted.
        const fs::file_status status = fs::symlink_status(Entry());
        if (c.replaced) {
            EXPECT_TRUE(fs::is_regular_file(status));
            EXPECT_EQ(Text(Entry()), lt::AutostartEntryText("/usr/bin/linetick"));
        } else {
            EXPECT_TRUE(fs::is_directory(status));
        }
        // Whatever a link pointed at is as it was.
        for (const auto& [path, text] : before) EXPECT_EQ(Text(path), text) << path;
        DeleteRun("Linetick");
    }
}

}  // namespace
