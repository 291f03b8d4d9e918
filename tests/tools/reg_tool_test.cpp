// linetick-reg: query, add, delete, export and import, as the tool and in-process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hive.h"
#include "platform/registry.h"
#include "tests/support/test_env.h"
#include "tests/tools/strict_decode.h"
#include "tools/reg_commands.h"
#include "tools/reg_data.h"
#include "tools/reg_file.h"
#include "tools/reg_keys.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// In-process, as the tool's main runs it.
Result Reg(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Result r;
    r.status = lt::regtool::Run(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The installed program itself.
Result Tool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(LINETICK_REG), args);
    p.waitForFinished(30000);
    // A crash becomes -1, which is neither the 0 nor the 1 that the tests expect.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// A value exactly as the hive holds it. Type and bytes are both compared, so a text stored with a
// closing NUL differs from the same text without one.
struct Stored {
    DWORD type = 0;
    std::string bytes;
    bool operator==(const Stored&) const = default;
};

// Found by GoogleTest through the namespace of Stored, so a failed comparison shows type and bytes
// in readable form.
void PrintTo(const Stored& s, std::ostream* os) {
    *os << "type " << s.type << " bytes " << testing::PrintToString(s.bytes);
}

// Reads past the tool, through the registry calls: first with no buffer to learn the size, then
// into a string of that size, which keeps NULs inside the data. A missing key and a missing value
// both give nullopt; KeyExists tells the two apart.
std::optional<Stored> Value(const char* path, const char* name) {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, 0x3F, &key) != ERROR_SUCCESS) return std::nullopt;
    Stored v;
    DWORD size = 0;
    LONG status = RegQueryValueExA(key, name, nullptr, &v.type, nullptr, &size);
    v.bytes.resize(size);
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExA(key, name, nullptr, &v.type,
                                  reinterpret_cast<BYTE*>(v.bytes.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return v;
}

// Also true for a key that holds no values, where Value would have nothing to return.
bool KeyExists(const char* path) {
    HKEY key = 0;
    const bool exists = RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, 0x3F, &key) == ERROR_SUCCESS;
    RegCloseKey(key);
    return exists;
}

// Stores the bytes as they are, with no NUL added and without the tool's checks, so that tests can
// place data that "add" refuses. A failed ASSERT leaves only this helper; the test itself runs on.
void Set(const char* path, const char* name, DWORD type, std::string_view bytes) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, 0x3F, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Drops the file type bits, so the result compares directly with an octal mode such as 0600.
    return st.st_mode & 07777;
}

// The same line for a missing key and a missing value.
constexpr const char* kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";

class RegTool : public testing::Test {
  protected:
    // The .reg files of the tests live beside the hive.
    void SetUp() override { fs::create_directories(lt::test::ConfigHome()); }
    // The open hive lies in this test's temporary folder, and the next test gets another one, so
    // it must not stay open between them.
    void TearDown() override { lt::CloseHive(); }
};

// ---- the program ----

TEST_F(RegTool, AddThenQueryInAnotherSpelling) {
    // The key is added with the short root name and capitals, then queried with the long root name
    // and small letters.
    const Result add = Tool({"add", "HKCU\\Software\\VB and VBA Program Settings\\Linetick\\Costs",
                             "/v", "WE", "/d", "1.5", "/f"});
    EXPECT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(add.err, "");
    const Result query =
        Tool({"query", "HKEY_CURRENT_USER\\software\\vb and vba program settings\\linetick\\costs",
              "/v", "we"});
    EXPECT_EQ(query.status, 0) << query.err;
    // The answer shows the spelling stored by "add", not the one typed in the query, for the key
    // as well as for the value name.
    EXPECT_EQ(query.out,
              "\nHKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Linetick\\Costs\n"
              "    WE    REG_SZ    1.5\n\n");
    // Stored as the program stores a setting: the text, no NUL.
    EXPECT_EQ(Value("Software\\VB and VBA Program Settings\\Linetick\\Costs", "WE"),
              (Stored{REG_SZ, "1.5"}));
    EXPECT_EQ(ModeOf(lt::test::HiveFile()), 0600u);
    EXPECT_EQ(ModeOf(fs::path(lt::test::HiveFile()).parent_path()), 0700u);
}

TEST_F(RegTool, RunKeyIsThereInANewHive) {
    // The first command on a hive that does not exist yet: nothing was added, and still the key is
    // found. It has no values, so only its name is printed.
    const Result r = Tool({"query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\n\n");
}

TEST_F(RegTool, FailureIsExitOneAndOneLine) {
    const Result r = Tool({"query", "HKCU\\Software\\Nowhere"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kNotFound);
    // This key exists and only the value is missing; the message is the same as for a missing key.
    const Result v = Tool({"query", "HKCU\\Software\\Microsoft", "/v", "Missing"});
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(v.err, kNotFound);
}

TEST_F(RegTool, FailureOfTheStoreIsOneLineToo) {
    Set("Software\\X", "a", REG_SZ, "1");
    // Closed before the folder is removed, so that this process keeps no hive open in it.
    lt::CloseHive();
    const fs::path folder = fs::path(lt::test::HiveFile()).parent_path();
    // A file where the hive's folder should be.
    fs::remove_all(folder);
    std::ofstream(folder.string()) << "not a folder";
    // The key name and data are valid, so the failure can only come from the store, which finds no
    // folder to work in.
    const Result r = Tool({"add", "HKCU\\Software\\X", "/v", "a", "/d", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("ERROR: ")) << r.err;
    fs::remove(folder);
}

TEST_F(RegTool, HelpPrintsTheUsage) {
    for (const char* help : {"--help", "/?"}) {
        const Result r = Tool({help});
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_NE(r.out.find("linetick-reg query"), std::string::npos) << help;
        EXPECT_NE(r.out.find("linetick-reg add"), std::string::npos) << help;
        EXPECT_NE(r.out.find("linetick-reg delete"), std::string::npos) << help;
    }
}

TEST_F(RegTool, VersionIsOneLineAndTouchesNoHive) {
    const fs::path folder = fs::path(lt::test::HiveFile()).parent_path();
    // The fixture makes only the folder above this one, so it is absent until something opens the
    // hive. The check makes the same test after the run mean something.
    ASSERT_FALSE(fs::exists(folder));
    const Result r = Tool({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "linetick-reg " LINETICK_VERSION "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(folder)) << "no hive, nor its folder, is made";
    EXPECT_NE(Tool({"--help"}).out.find("linetick-reg --version"), std::string::npos);
}

// ---- query ----

TEST_F(RegTool, QueryShowsEachTypeInItsForm) {
    // Each row stores raw bytes and expects one printed line. Numbers are stored lowest byte
    // first: 1f 00 00 00 prints as 0x1f, and eight bytes with a 1 in the fifth print as
    // 0x100000000. Texts with NULs inside are given with their length, which a plain literal would
    // lose. A type without a name prints its number and its bytes in hex, so "z" appears as 7A.
    const struct {
        const char* name;
        DWORD type;
        std::string bytes;
        const char* row;
    } cases[] = {
        {"Text", REG_SZ, "1.5", "    Text    REG_SZ    1.5\n"},
        {"Number", REG_DWORD, std::string("\x1f\x00\x00\x00", 4),
         "    Number    REG_DWORD    0x1f\n"},
        {"Big", REG_DWORD, "\xff\xff\xff\xff", "    Big    REG_DWORD    0xffffffff\n"},
        {"Bytes", REG_BINARY, std::string("\x01\x00\xab", 3),
         "    Bytes    REG_BINARY    0100AB\n"},
        {"Texts", REG_MULTI_SZ, std::string("a\0b\0\0", 5), "    Texts    REG_MULTI_SZ    a\\0b\n"},
        {"Path", REG_EXPAND_SZ, "%HOME%/x", "    Path    REG_EXPAND_SZ    %HOME%/x\n"},
        {"Wide", lt::regtool::REG_QWORD, std::string("\x00\x00\x00\x00\x01\x00\x00\x00", 8),
         "    Wide    REG_QWORD    0x100000000\n"},
        {"Odd", 42, "z", "    Odd    REG_UNKNOWN(42)    7A\n"},
        {"", REG_SZ, "default", "    (Default)    REG_SZ    default\n"},
    };
    for (const auto& c : cases) {
        Set("Software\\Types", c.name, c.type, c.bytes);
        // The value with the empty name is the key's default and is asked for with /ve instead of
        // /v.
        const Result r = c.name[0] ? Reg({"query", "HKCU\\Software\\Types", "/v", c.name})
                                   : Reg({"query", "HKCU\\Software\\Types", "/ve"});
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(r.out, std::string("\nHKEY_CURRENT_USER\\Software\\Types\n") + c.row + "\n");
    }
}

TEST_F(RegTool, QueryListsValuesThenSubKeys) {
    // Stored against the order of names, b before A and Sub before Another, so the sorted listing
    // cannot be the order of storing.
    Set("Software\\List", "b", REG_SZ, "2");
    Set("Software\\List", "A", REG_SZ, "1");
    Set("Software\\List\\Sub", "x", REG_SZ, "3");
    Set("Software\\List\\Another", "y", REG_SZ, "4");
    const Result r = Reg({"query", "hkcu\\software\\list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Values first, then the names of the keys directly below, without the values x and y that
    // those hold.
    EXPECT_EQ(r.out,
              "\nHKEY_CURRENT_USER\\Software\\List\n"
              "    A    REG_SZ    1\n"
              "    b    REG_SZ    2\n"
              "\nHKEY_CURRENT_USER\\Software\\List\\Another\n"
              "HKEY_CURRENT_USER\\Software\\List\\Sub\n\n");
}

TEST_F(RegTool, QueryRecursesWithS) {
    Set("Software\\Tree", "top", REG_SZ, "1");
    Set("Software\\Tree\\B", "b", REG_SZ, "2");
    // Makes the key A on the way, which itself holds no value.
    Set("Software\\Tree\\A\\Deep", "top", REG_SZ, "3");
    const Result all = Reg({"query", "HKCU\\Software\\Tree", "/s"});
    EXPECT_EQ(all.status, 0) << all.err;
    // Each key comes before the keys below it, so A and A\Deep are finished before B. A is shown
    // though it is empty, and the closing count is of values, not keys: top, top and b make 3.
    EXPECT_EQ(all.out,
              "\nHKEY_CURRENT_USER\\Software\\Tree\n"
              "    top    REG_SZ    1\n"
              "\nHKEY_CURRENT_USER\\Software\\Tree\\A\n"
              "\nHKEY_CURRENT_USER\\Software\\Tree\\A\\Deep\n"
              "    top    REG_SZ    3\n"
              "\nHKEY_CURRENT_USER\\Software\\Tree\\B\n"
              "    b    REG_SZ    2\n"
              "\nEnd of search: 3 match(es) found.\n");
    const Result named = Reg({"query", "HKCU\\Software\\Tree", "/v", "TOP", "/s"});
    EXPECT_EQ(named.status, 0) << named.err;
    // With a value name, only keys that hold it are printed, so A and B drop out. TOP matches top
    // in any case of letters, and the row shows the stored spelling.
    EXPECT_EQ(named.out,
              "\nHKEY_CURRENT_USER\\Software\\Tree\n"
              "    top    REG_SZ    1\n"
              "\nHKEY_CURRENT_USER\\Software\\Tree\\A\\Deep\n"
              "    top    REG_SZ    3\n"
              "\nEnd of search: 2 match(es) found.\n");
}

TEST_F(RegTool, QueryOfAnUnsetDefaultSaysSo) {
    // An unset default value is an answer with status 0, unlike a missing named value, which fails
    // with status 1.
    const Result r = Reg({"query", "HKCU\\Software", "/ve"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\nHKEY_CURRENT_USER\\Software\n    (Default)    REG_SZ    (value not set)\n\n");
}

// ---- add ----

TEST_F(RegTool, AddStoresEachTypeFromItsText) {
    // Without /d a text becomes empty and a number 0. Numbers are read as decimal or, after 0x, as
    // hex, and stored lowest byte first: 10 becomes 0a 00 00 00. 4294967295 is the largest that
    // fits into four bytes. Strings of a REG_MULTI_SZ are parted by \0 unless /s names another
    // separator; each is stored with a NUL, and one more NUL ends the list.
    const struct {
        std::vector<std::string> args;
        Stored stored;
    } cases[] = {
        {{"/v", "S", "/d", "text with blanks"}, {REG_SZ, "text with blanks"}},
        {{"/v", "S", "/t", "reg_sz"}, {REG_SZ, ""}},
        {{"/v", "D", "/t", "REG_DWORD", "/d", "10"}, {REG_DWORD, std::string("\x0a\0\0\0", 4)}},
        {{"/v", "D", "/t", "REG_DWORD", "/d", "0x1F"}, {REG_DWORD, std::string("\x1f\0\0\0", 4)}},
        {{"/v", "D", "/t", "REG_DWORD", "/d", "4294967295"}, {REG_DWORD, "\xff\xff\xff\xff"}},
        {{"/v", "D", "/t", "REG_DWORD"}, {REG_DWORD, std::string(4, '\0')}},
        {{"/v", "B", "/t", "REG_BINARY", "/d", "0100ab"},
         {REG_BINARY, std::string("\x01\x00\xab", 3)}},
        {{"/v", "M", "/t", "REG_MULTI_SZ", "/d", "a\\0b"},
         {REG_MULTI_SZ, std::string("a\0b\0\0", 5)}},
        {{"/v", "M", "/t", "REG_MULTI_SZ", "/s", ",", "/d", "a,b"},
         {REG_MULTI_SZ, std::string("a\0b\0\0", 5)}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"add", "HKCU\\Software\\Added"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Reg(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "The operation completed successfully.\n");
        // Every case begins with /v and the name, so args[1] is the value to look up.
        EXPECT_EQ(Value("Software\\Added", c.args[1].c_str()), c.stored) << c.args.back();
    }
}

TEST_F(RegTool, AddWithoutAValueMakesTheKeyAndVeSetsTheDefault) {
    // Neither Made nor Deep exists yet, so one command makes both levels.
    EXPECT_EQ(Reg({"add", "HKCU\\Software\\Made\\Deep"}).status, 0);
    EXPECT_TRUE(KeyExists("Software\\Made\\Deep"));
    // The key is there but has no default value until /ve sets one.
    EXPECT_EQ(Value("Software\\Made\\Deep", ""), std::nullopt);
    EXPECT_EQ(Reg({"add", "HKCU\\Software\\Made\\Deep", "/ve", "/d", "x"}).status, 0);
    EXPECT_EQ(Value("Software\\Made\\Deep", ""), (Stored{REG_SZ, "x"}));
}

TEST_F(RegTool, BadDataChangesNothing) {
    Set("Software\\Kept", "D", REG_DWORD, std::string("\x05\0\0\0", 4));
    // Letters after the digits, one more than 32 bits hold, a negative number, a prefix without
    // digits and an empty text. The empty text is refused, while leaving out /d altogether stores
    // 0.
    for (const char* data : {"12abc", "4294967296", "-1", "0x", ""}) {
        const Result r =
            Reg({"add", "HKCU\\Software\\Kept", "/v", "D", "/t", "REG_DWORD", "/d", data});
        EXPECT_EQ(r.status, 1) << data;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.err.starts_with("ERROR: ")) << r.err;
    }
    const Result badType =
        Reg({"add", "HKCU\\Software\\Kept", "/v", "D", "/t", "REG_FLOAT", "/d", "1"});
    EXPECT_EQ(badType.status, 1);
    // Checked after all the refused commands: the value is still the 5 stored at the start.
    EXPECT_EQ(Value("Software\\Kept", "D"), (Stored{REG_DWORD, std::string("\x05\0\0\0", 4)}));
}

// ---- delete ----

TEST_F(RegTool, DeleteValueAllValuesOrTheTree) {
    Set("Software\\Del", "a", REG_SZ, "1");
    Set("Software\\Del", "b", REG_SZ, "2");
    // The default value, so that /ve has something to delete.
    Set("Software\\Del", "", REG_SZ, "d");
    Set("Software\\Del\\Sub", "c", REG_SZ, "3");

    // Stored as a and deleted as A: value names match in any case of letters.
    EXPECT_EQ(Reg({"delete", "HKCU\\Software\\Del", "/v", "A", "/f"}).status, 0);
    EXPECT_EQ(Value("Software\\Del", "a"), std::nullopt);
    EXPECT_EQ(Value("Software\\Del", "b"), (Stored{REG_SZ, "2"}));

    // No /f here and in some commands below: the tool deletes without it too.
    EXPECT_EQ(Reg({"delete", "HKCU\\Software\\Del", "/ve"}).status, 0);
    EXPECT_EQ(Value("Software\\Del", ""), std::nullopt);

    // Put back so that /va has two values to remove, a and b.
    Set("Software\\Del", "a", REG_SZ, "1");
    EXPECT_EQ(Reg({"delete", "HKCU\\Software\\Del", "/va"}).status, 0);
    EXPECT_EQ(Value("Software\\Del", "a"), std::nullopt);
    EXPECT_EQ(Value("Software\\Del", "b"), std::nullopt);
    EXPECT_EQ(Value("Software\\Del\\Sub", "c"), (Stored{REG_SZ, "3"}));  // keys below stay

    // With no value option the key itself goes, with the Sub key and the value that /va had left
    // below it.
    EXPECT_EQ(Reg({"delete", "HKCU\\software\\DEL", "/f"}).status, 0);
    EXPECT_FALSE(KeyExists("Software\\Del"));
    // The parent stays, though its child was deleted.
    EXPECT_TRUE(KeyExists("Software"));

    // Deleting is not idempotent: a second time the key is missing, and that is an error.
    const Result again = Reg({"delete", "HKCU\\Software\\Del"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, kNotFound);
    const Result value = Reg({"delete", "HKCU\\Software", "/v", "Missing"});
    EXPECT_EQ(value.status, 1);
    EXPECT_EQ(value.err, kNotFound);
}

// ---- the command line ----

TEST_F(RegTool, KeyNamesStartWithTheUsersRoot) {
    // An empty path stands for the root itself, and nullopt for a name that is refused. One
    // backslash at the end is ignored. HKCUX shows that the root must match as a whole name and
    // not just as a prefix.
    const struct {
        const char* key;
        std::optional<std::vector<std::string>> path;
    } cases[] = {
        {"HKCU", std::vector<std::string>{}},
        {"hkey_current_user", std::vector<std::string>{}},
        {"HKCU\\Software\\X", std::vector<std::string>{"Software", "X"}},
        {"hkcu\\Software\\X\\", std::vector<std::string>{"Software", "X"}},
        {"HKEY_CURRENT_USER\\Software", std::vector<std::string>{"Software"}},
        {"HKLM\\Software", std::nullopt},
        {"HKCUX\\Software", std::nullopt},
        {"Software\\X", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lt::regtool::ParseKeyName(c.key), c.path) << c.key;
    const Result r = Reg({"query", "HKLM\\Software"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: Invalid key name.\n");
    // The root is a valid key name, as the first cases show, but "delete" refuses it, so one short
    // command cannot empty the hive.
    const Result root = Reg({"delete", "HKCU", "/f"});
    EXPECT_EQ(root.status, 1);
    EXPECT_TRUE(KeyExists("Software"));
}

TEST_F(RegTool, BadCommandLinesAreSyntaxErrors) {
    // No command, an unknown one, a missing key, an option without its argument, two options that
    // exclude each other, an unknown option and a word too many. All give the same line, whatever
    // the command.
    const std::vector<std::string> cases[] = {
        {},
        {"frobnicate", "HKCU"},
        {"query"},
        {"query", "HKCU", "/v"},
        {"query", "HKCU", "/v", "a", "/ve"},
        {"query", "HKCU", "/x"},
        {"add", "HKCU\\Software\\X", "/d"},
        {"delete", "HKCU\\Software\\X", "/v", "a", "/va"},
        {"query", "HKCU", "extra"},
    };
    for (const auto& args : cases) {
        const Result r = Reg(args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
        EXPECT_EQ(r.err, "ERROR: Invalid syntax. Type \"linetick-reg --help\" for usage.\n")
            << testing::PrintToString(args);
    }
    // The command line is checked before the hive is changed: the "add" whose /d has no argument
    // did not make its key.
    EXPECT_FALSE(KeyExists("Software\\X"));
}

// ---- .reg files ----

std::string ReadFile(const fs::path& path) {
    // Binary, so that the byte-order mark and the line ends reach the test as they were written.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    // Opening truncates the file, so loops can use one file name again and again.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(RegTool, ExportWritesWhatWindowsWritesAndImportRestoresIt) {
    Set("Software\\Exp", "", REG_SZ, "default");
    // Holds what needs escaping, a backslash and quotes, and a character outside ASCII.
    Set("Software\\Exp", "Text", REG_SZ, "C:\\path \"quoted\" \xC2\xA3");
    Set("Software\\Exp", "Number", REG_DWORD, std::string("\xcd\xab\0\0", 4));
    // Forty bytes, too many for one line, to make the export continue its hex list on the next.
    Set("Software\\Exp", "Bytes", REG_BINARY, std::string(40, '\x7f'));
    Set("Software\\Exp", "Lines", REG_SZ, "one\ntwo");
    // Six bytes: "a", NUL, the two bytes of one accented letter, the NUL that ends it and the NUL
    // that ends the list.
    Set("Software\\Exp\\Sub", "Texts", REG_MULTI_SZ, std::string("a\0\xC3\xA9\0\0", 6));
    Set("Software\\Exp\\Sub", "Path", REG_EXPAND_SZ, "%HOME%");

    const fs::path file = lt::test::ConfigHome() + "/exp.reg";
    const Result r = Reg({"export", "HKCU\\software\\exp", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = ReadFile(file);
    ASSERT_TRUE(bytes.starts_with("\xFF\xFE")) << "UTF-16LE with its byte-order mark";
    // Turned back into UTF-8, so the parts below are looked for as UTF-8 too.
    const auto text = lt::regtool::DecodeRegFile(bytes);
    ASSERT_TRUE(text);
    EXPECT_TRUE(
        text->starts_with("Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_CURRENT_USER\\Software\\Exp]\r\n"
                          "@=\"default\"\r\n"));
    // The stored bytes cd ab 00 00, lowest first, are written as one number of eight hex digits.
    EXPECT_NE(text->find("\"Number\"=dword:0000abcd\r\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("\"Text\"=\"C:\\\\path \\\"quoted\\\" \xC2\xA3\"\r\n"), std::string::npos)
        << *text;
    EXPECT_NE(text->find("\"Bytes\"=hex:7f,7f,"), std::string::npos) << *text;
    EXPECT_NE(text->find(",\\\r\n  7f,"), std::string::npos) << "long hex lists are continued";
    EXPECT_NE(text->find("[HKEY_CURRENT_USER\\Software\\Exp\\Sub]\r\n"), std::string::npos);

    // Type and bytes of all seven values, read from the hive to be compared with the same list
    // after the round trip.
    const auto before = std::vector<std::optional<Stored>>{
        Value("Software\\Exp", ""),         Value("Software\\Exp", "Text"),
        Value("Software\\Exp", "Number"),   Value("Software\\Exp", "Bytes"),
        Value("Software\\Exp", "Lines"),    Value("Software\\Exp\\Sub", "Texts"),
        Value("Software\\Exp\\Sub", "Path")};
    // The whole tree goes, so whatever is found afterwards was made by the import.
    ASSERT_EQ(Reg({"delete", "HKCU\\Software\\Exp"}).status, 0);
    const Result imported = Reg({"import", file.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const auto after = std::vector<std::optional<Stored>>{
        Value("Software\\Exp", ""),         Value("Software\\Exp", "Text"),
        Value("Software\\Exp", "Number"),   Value("Software\\Exp", "Bytes"),
        Value("Software\\Exp", "Lines"),    Value("Software\\Exp\\Sub", "Texts"),
        Value("Software\\Exp\\Sub", "Path")};
    EXPECT_EQ(after, before);
}

// Puts a zero byte after each character, which is its UTF-16LE form for ASCII only.
std::string Utf16WithBom(std::string_view ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST_F(RegTool, ImportReadsEveryEncodingAndForm) {
    Set("Software\\Imp", "Gone", REG_SZ, "x");
    Set("Software\\Doomed\\Deep", "y", REG_SZ, "z");
    // One file with every form of line: the default value, escapes, a number, a hex list over two
    // lines, and text as hex. "Gone"=- deletes a value and a minus before a key's name deletes the
    // whole tree. The hex(2) bytes 25 00 48 00 00 00 are UTF-16 for "%H" and a NUL, and the hive
    // gets "%H" without the NUL.
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_CURRENT_USER\\Software\\Imp]\r\n"
        "@=\"the default\"\r\n"
        "\"Text\"=\"back\\\\slash \\\"q\\\"\"\r\n"
        "\"Number\"=dword:0000abcd\r\n"
        "\"Bytes\"=hex:01,02,\\\r\n"
        "  03\r\n"
        "\"Wide\"=hex(2):25,00,48,00,00,00\r\n"
        "\"Gone\"=-\r\n"
        "\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Doomed]\r\n";
    // The same text three times, so each encoding must lead to the same hive.
    const struct {
        const char* label;
        std::string bytes;
    } encodings[] = {
        {"UTF-16LE with BOM", Utf16WithBom(text)},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text},
        {"UTF-8", text},
    };
    for (const auto& e : encodings) {
        SCOPED_TRACE(e.label);
        // The import of the round before deleted these two, so they are stored again for it to
        // delete.
        Set("Software\\Imp", "Gone", REG_SZ, "x");
        Set("Software\\Doomed\\Deep", "y", REG_SZ, "z");
        const fs::path file = lt::test::ConfigHome() + "/in.reg";
        WriteFile(file, e.bytes);
        const Result r = Reg({"import", file.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Value("Software\\Imp", ""), (Stored{REG_SZ, "the default"}));
        EXPECT_EQ(Value("Software\\Imp", "Text"), (Stored{REG_SZ, "back\\slash \"q\""}));
        EXPECT_EQ(Value("Software\\Imp", "Number"),
                  (Stored{REG_DWORD, std::string("\xcd\xab\0\0", 4)}));
        // The two bytes before the line break and the one after it arrive as one value.
        EXPECT_EQ(Value("Software\\Imp", "Bytes"), (Stored{REG_BINARY, "\x01\x02\x03"}));
        EXPECT_EQ(Value("Software\\Imp", "Wide"), (Stored{REG_EXPAND_SZ, "%H"}));
        EXPECT_EQ(Value("Software\\Imp", "Gone"), std::nullopt);
        EXPECT_FALSE(KeyExists("Software\\Doomed"));
    }
}

TEST_F(RegTool, ImportOfTheOlderFormKeepsBytesAsTheyAre) {
    const fs::path file = lt::test::ConfigHome() + "/old.reg";
    // Under the REGEDIT4 header a text as hex has one byte for each character: 25 48 00 is "%H"
    // and a NUL, where the newer header needs six bytes. The lines here end in a plain newline.
    WriteFile(file,
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Old]\n\"A\"=\"1\"\n"
              "\"E\"=hex(2):25,48,00\n");
    const Result r = Reg({"import", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Value("Software\\Old", "A"), (Stored{REG_SZ, "1"}));
    EXPECT_EQ(Value("Software\\Old", "E"), (Stored{REG_EXPAND_SZ, "%H"}));
}

TEST_F(RegTool, BadRegFileChangesNothing) {
    // In the case of the broken value a valid line comes before it in the same key. That key must
    // still be missing afterwards, so the lines before an error are not kept either.
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\Software\\Bad]\n\"a\"=\"1\"\n"},
        {"another root", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n"},
        {"a broken value",
         "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Bad]\n\"a\"=\"1\"\n\"b\"=dword:xyz\n"},
        {"a value outside a key", "REGEDIT4\n\"a\"=\"1\"\n"},
        {"an unclosed key", "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Bad\n"},
    };
    for (const auto& c : cases) {
        const fs::path file = lt::test::ConfigHome() + "/bad.reg";
        WriteFile(file, c.text);
        const Result r = Reg({"import", file.string()});
        EXPECT_EQ(r.status, 1) << c.label;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Errors name the line they are in, except for a file without a header, which is refused
        // as a whole.
        EXPECT_TRUE(r.err.starts_with("ERROR: Line ") ||
                    r.err == "ERROR: The file is not a registry file.\n")
            << r.err;
        EXPECT_FALSE(KeyExists("Software\\Bad")) << c.label;
    }
    // A file that does not exist is status 1 as well.
    const Result missing = Reg({"import", lt::test::ConfigHome() + "/none.reg"});
    EXPECT_EQ(missing.status, 1);
}

// Names the store refuses only once it is asked to write them: the import stops there,
// and nothing of the file is kept, not even what came before.
TEST_F(RegTool, ImportRefusedPartWayChangesNothing) {
    const char* costs = "Software\\VB and VBA Program Settings\\Linetick\\Costs";
    // Both names can be read as parts of a .reg file, so these cases get past the parser and fail
    // in the store.
    const struct {
        const char* label;
        std::string lines;
        std::string error;
    } cases[] = {
        {"a value name of 20,000 characters", "\"" + std::string(20000, 'n') + "\"=\"1\"\n",
         "ERROR: The parameter is incorrect. (key HKEY_CURRENT_USER\\Software\\VB and VBA "
         "Program Settings\\Linetick\\Costs)\n"},
        {"a key name of 300 characters",
         "[HKEY_CURRENT_USER\\Software\\" + std::string(300, 'k') + "]\n",
         "ERROR: The parameter is incorrect. (key HKEY_CURRENT_USER\\Software\\" +
             std::string(300, 'k') + ")\n"},
    };
    // The file sets this value to 999 before the line that fails, so finding 10 afterwards shows
    // that the write was undone.
    Set(costs, "Total", REG_SZ, "10");
    lt::CloseHive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = lt::test::ConfigHome() + "/part.reg";
        // The order matters: an overwritten value and a new key come first, then the Costs key
        // again, so that a bare value line falls into it, and the refused line is last.
        WriteFile(file, "REGEDIT4\n\n[HKEY_CURRENT_USER\\" + std::string(costs) +
                            "]\n\"Total\"=\"999\"\n[HKEY_CURRENT_USER\\Software\\New]\n" +
                            "[HKEY_CURRENT_USER\\" + costs + "]\n" + c.lines);
        const Result r = Tool({"import", QString::fromStdString(file.string())});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(Value(costs, "Total"), (Stored{REG_SZ, "10"}));
        EXPECT_FALSE(KeyExists("Software\\New"));
        // Value and KeyExists opened the hive again in this process; it is closed before the
        // program runs for the next case.
        lt::CloseHive();
    }
}

// "HKEY_CURRENT_USER\\Software\\Deep\\k\\k..." with levels names in all below the root.
std::string DeepKey(std::size_t levels) {
    std::string name = "HKEY_CURRENT_USER\\Software\\Deep";
    // Software and Deep are the first two levels, so the count starts at 2: for 512 levels it adds
    // 510 times \k.
    for (std::size_t i = 2; i < levels; ++i) name += "\\k";
    return name;
}

TEST_F(RegTool, NoKeyIsMadeDeeperThanTheRegistryGoes) {
    const struct {
        const char* label;
        std::size_t levels;
        bool made;
    } cases[] = {{"as deep as it goes", 512, true}, {"one level deeper", 513, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string key = DeepKey(c.levels);
        const fs::path file = lt::test::ConfigHome() + "/deep.reg";
        WriteFile(file, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Before]\n\"a\"=\"1\"\n[" + key +
                            "]\n\"b\"=\"2\"\n");
        const Result import = Reg({"import", file.string()});
        // The same key straight from the command line, where the message has no line number.
        const Result add = Reg({"add", key, "/v", "c", "/d", "3"});
        if (c.made) {
            EXPECT_EQ(import.status, 0) << import.err;
            EXPECT_EQ(add.status, 0) << add.err;
            EXPECT_TRUE(Value("Software\\Before", "a"));
        } else {
            EXPECT_EQ(import.status, 1);
            EXPECT_EQ(import.err,
                      "ERROR: Line 4: the key lies more than 512 levels below HKEY_CURRENT_USER, "
                      "deeper than the registry goes.\n");
            EXPECT_EQ(add.status, 1);
            EXPECT_EQ(add.err,
                      "ERROR: The key lies more than 512 levels below HKEY_CURRENT_USER, deeper "
                      "than the registry goes.\n");
            // Named in the file before the key that is too deep, and still not made.
            EXPECT_FALSE(KeyExists("Software\\Before"));
            EXPECT_FALSE(KeyExists("Software\\Deep"));
        }
        // Clears the hive for the next case, whose path runs through the same keys. Where nothing
        // was made these fail, and the result is not looked at.
        Reg({"delete", "HKCU\\Software\\Deep", "/f"});
        Reg({"delete", "HKCU\\Software\\Before", "/f"});
    }
}

TEST_F(RegTool, AWalkStopsWhereTheRegistryEndsHoweverDeepTheHive) {
    // Another program may make keys as deep as it likes: 100,000 levels here.
    const LONG made = lt::RegRunInTransaction([] {
        HKEY parent = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Deep", 0, nullptr, 0, 0x3F, nullptr,
                                  &parent, nullptr),
                  ERROR_SUCCESS);
        // Each key is made relative to the handle of the one above, so the long path is never
        // written out. The parent is closed as soon as its child is open, which keeps no more than
        // two of these handles open at a time.
        for (int i = 0; i < 100000; ++i) {
            HKEY child = 0;
            ASSERT_EQ(RegCreateKeyExA(parent, "k", 0, nullptr, 0, 0x3F, nullptr, &child, nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(parent);
            parent = child;
        }
        RegCloseKey(parent);
    });
    ASSERT_EQ(made, ERROR_SUCCESS);
    // The walks below run in another process, on the finished hive.
    lt::CloseHive();
    const std::string tooDeep =
        "ERROR: A key lies more than 512 levels below HKEY_CURRENT_USER, deeper than the "
        "registry goes.\n";
    const fs::path file = lt::test::ConfigHome() + "/deep.reg";
    // The walk with /v starts one level higher, at Software, and gets the same error: the limit
    // counts from the root, not from where the walk begins.
    const struct {
        const char* label;
        QStringList args;
    } walks[] = {
        {"query /s", {"query", "HKCU\\Software\\Deep", "/s"}},
        {"query /s /v", {"query", "HKCU\\Software", "/v", "x", "/s"}},
        {"export", {"export", "HKCU\\Software\\Deep", QString::fromStdString(file.string())}},
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(w.label);
        const Result r = Tool(w.args);
        EXPECT_EQ(r.status, 1);
        // Not even the levels above the limit are printed: the walk either succeeds as a whole or
        // gives just the error.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, tooDeep);
    }
    // The key itself, and one as deep as the registry goes, are shown as ever.
    EXPECT_EQ(Tool({"query", "HKCU\\Software\\Deep"}).status, 0);
    const Result last = Tool({"query", QString::fromStdString(DeepKey(512))});
    EXPECT_EQ(last.status, 0) << last.err;
    // The key at level 512 has no values and is shown with its child at level 513. Naming that
    // child is allowed; only going into it would pass the limit.
    EXPECT_EQ(last.out, "\n" + DeepKey(512) + "\n\n" + DeepKey(513) + "\n\n");
}

TEST(RegFileEncoding, LinesEndInOneCarriageReturnWhateverTheyHad) {
    // The first line end is already complete and must not get a second carriage return, the bare
    // newline gains one, and the last line stays without an end.
    const auto back = lt::regtool::DecodeRegFile(lt::regtool::EncodeRegFile("a\r\nb\nc"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, "a\r\nb\r\nc");
}

// ---- texts that are not UTF-8 ----

struct BadText {
    const char* label;
    std::string bytes;
    std::u32string shown;  // as the tool shows it, with one U+FFFD for the bad sequence
};

// Names a test parameter by its label, so that the invalid bytes do not land in the test output.
void PrintTo(const BadText& t, std::ostream* os) {
    *os << t.label;
}

// The ways a lax decoder reads a text that is not UTF-8 as another character, or cuts it.
const BadText kBadTexts[] = {
    {"overlong", "x\xC0\xAFy", U"x\uFFFDy"},
    {"encoded surrogate", "x\xED\xA0\x80y", U"x\uFFFDy"},
    {"past U+10FFFF", "x\xF4\x90\x80\x80y", U"x\uFFFDy"},
    {"truncated sequence", "x\xE2\x82", U"x\uFFFD"},
    {"lone continuation byte", "x\x80y", U"x\uFFFDy"},
};

// What the tool wrote, strictly decoded, each run of U+FFFD as one.
std::u32string Shown(std::string_view written) {
    // Decoders differ in how many U+FFFD they write for one bad sequence, so a run of them counts
    // as one. Output that is not UTF-8 itself becomes a text that no test expects.
    const auto points = lt::test::StrictUtf8(written);
    return points ? lt::test::OneReplacementPerRun(*points) : U"(not UTF-8) ";
}

std::string HexList(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        char pair[4];
        // Without the cast a byte such as C0 could be negative as a char and print as ffffffc0.
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        // The comma goes before every byte but the first, as the list in a .reg file has it.
        out += (out.empty() ? "" : ",") + std::string(pair);
    }
    return out;
}

// The bytes of the hex list after start in an exported file, over its continued lines.
std::optional<std::string> HexAfter(std::u32string_view text, std::u32string_view start) {
    const std::size_t at = text.find(start);
    if (at == std::u32string_view::npos) return std::nullopt;
    std::string bytes;
    std::string digits;
    bool continued = false;
    for (std::size_t i = at + start.size(); i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U',') {
            bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
            digits.clear();
        } else if (c == U'\\') {
            continued = true;
        } else if (c == U'\n') {
            if (!continued) break;
            continued = false;
        } else if (c != U'\r' && c != U' ') {
            digits += static_cast<char>(c);
        }
    }
    // The last byte has no comma after it and is still waiting in digits.
    if (!digits.empty()) bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
    return bytes;
}

// Has the folder set-up and the closing of the hive from RegTool; each test below runs once for
// every entry of kBadTexts.
class NotUtf8 : public RegTool, public testing::WithParamInterface<BadText> {};

TEST_P(NotUtf8, AddRefusesItNamingTheValueAndStoresNothing) {
    const BadText& t = GetParam();
    const std::string key = "HKCU\\Software\\Bad";
    // The same bad bytes in each place where "add" takes a text. In the REG_MULTI_SZ case the
    // first string is valid, so the later ones must be checked too. An error about data names the
    // value, with (Default) unquoted for the unnamed one, and an error about a name shows the name
    // with U+FFFD in it.
    const struct {
        const char* place;
        std::vector<std::string> args;
        std::u32string error;
    } places[] = {
        {"REG_SZ data",
         {"add", key, "/v", "a", "/d", t.bytes},
         U"ERROR: The data of \"a\" is not valid UTF-8.\n"},
        {"REG_EXPAND_SZ data",
         {"add", key, "/v", "a", "/t", "REG_EXPAND_SZ", "/d", "%HOME%" + t.bytes},
         U"ERROR: The data of \"a\" is not valid UTF-8.\n"},
        {"REG_MULTI_SZ data",
         {"add", key, "/v", "a", "/t", "REG_MULTI_SZ", "/d", "ok\\0" + t.bytes},
         U"ERROR: The data of \"a\" is not valid UTF-8.\n"},
        {"the unnamed value's data",
         {"add", key, "/ve", "/d", t.bytes},
         U"ERROR: The data of (Default) is not valid UTF-8.\n"},
        {"a value name",
         {"add", key, "/v", t.bytes, "/d", "1"},
         U"ERROR: The value name \"" + t.shown + U"\" is not valid UTF-8.\n"},
        {"a key name",
         {"add", key + "\\" + t.bytes, "/v", "a", "/d", "1"},
         U"ERROR: The key name HKCU\\Software\\Bad\\" + t.shown + U" is not valid UTF-8.\n"},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.place);
        const Result r = Reg(p.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Shown(r.err), p.error);
        // "add" makes missing keys, so this shows that the check comes before the key is made.
        EXPECT_FALSE(KeyExists("Software\\Bad"));
    }
}

TEST_P(NotUtf8, ImportRefusesItNamingTheValueAndStoresNothingOfTheFile) {
    const BadText& t = GetParam();
    // Quoted text is tried under both headers, and text as hex under REGEDIT4, where its bytes are
    // UTF-8 and not UTF-16. HexList gets the closing NULs as well, one for a text and two for a
    // list, so the bad sequence is the only thing wrong.
    const struct {
        const char* place;
        const char* header;
        std::string line;
        std::u32string error;
    } places[] = {
        {"quoted data", "REGEDIT4", "\"a\"=\"" + t.bytes + "\"",
         U"ERROR: Line 5: the data of \"a\" is not valid UTF-8.\n"},
        {"quoted data in the newer form", "Windows Registry Editor Version 5.00",
         "\"a\"=\"" + t.bytes + "\"", U"ERROR: Line 5: the data of \"a\" is not valid UTF-8.\n"},
        {"REG_EXPAND_SZ as hex", "REGEDIT4", "\"a\"=hex(2):" + HexList(t.bytes + '\0'),
         U"ERROR: Line 5: the data of \"a\" is not valid UTF-8.\n"},
        {"REG_MULTI_SZ as hex", "REGEDIT4",
         "\"a\"=hex(7):" + HexList(std::string("ok\0", 3) + t.bytes + std::string(2, '\0')),
         U"ERROR: Line 5: the data of \"a\" is not valid UTF-8.\n"},
        {"a value name", "REGEDIT4", "\"" + t.bytes + "\"=\"1\"",
         U"ERROR: Line 5: the value name \"" + t.shown + U"\" is not valid UTF-8.\n"},
        {"a key name", "REGEDIT4", "[HKEY_CURRENT_USER\\Software\\Bad\\" + t.bytes + "]",
         U"ERROR: Line 5: the key name HKEY_CURRENT_USER\\Software\\Bad\\" + t.shown +
             U" is not valid UTF-8.\n"},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.place);
        const fs::path file = lt::test::ConfigHome() + "/bad.reg";
        WriteFile(file, std::string(p.header) + "\r\n\r\n[HKEY_CURRENT_USER\\Software\\Bad]\r\n" +
                            "\"good\"=\"1\"\r\n" + p.line + "\r\n\"after\"=\"2\"\r\n");
        const Result r = Reg({"import", file.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Shown(r.err), p.error);
        // Neither the good line before the error nor the key that holds it is kept.
        EXPECT_FALSE(KeyExists("Software\\Bad"));
    }
}

TEST_P(NotUtf8, ExportWritesReplacementsThatAStrictDecoderReadsAndWarns) {
    const BadText& t = GetParam();
    // Stored by the hive's own calls, round the tool's checks, as another program could.
    Set("Software\\Bad", "a", REG_SZ, t.bytes);
    // Values a, b and c cover the three text types, the next one has a bad name with valid data,
    // and the last call makes a key with a bad name. Each of the five must bring its own warning.
    Set("Software\\Bad", "b", REG_EXPAND_SZ, t.bytes);
    Set("Software\\Bad", "c", REG_MULTI_SZ,
        std::string("ok\0", 3) + t.bytes + std::string(2, '\0'));
    Set("Software\\Bad", t.bytes.c_str(), REG_SZ, "1");
    Set(("Software\\Bad\\" + t.bytes).c_str(), "k", REG_SZ, "2");

    const fs::path file = lt::test::ConfigHome() + "/bad.reg";
    const Result r = Tool({"export", "HKCU\\Software\\Bad", QString::fromStdString(file)});
    // The export goes through with status 0: bad text is replaced and warned of, not refused as
    // "add" and "import" do.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "The operation completed successfully.\n");
    const std::u32string warn =
        U" is not valid UTF-8; it is written with U+FFFD for each bad sequence.\n";
    const std::u32string where = U" in HKEY_CURRENT_USER\\Software\\Bad";
    // One line for each bad text, in the order of the file: the values of the key by name, then
    // the key below it. Names and data that are valid get no warning.
    EXPECT_EQ(Shown(r.err),
              U"WARNING: The data of \"a\"" + where + warn + U"WARNING: The data of \"b\"" + where +
                  warn + U"WARNING: The data of \"c\"" + where + warn +
                  U"WARNING: The value name \"" + t.shown + U"\"" + where + warn +
                  U"WARNING: The key name HKEY_CURRENT_USER\\Software\\Bad\\" + t.shown + warn);

    const std::string bytes = ReadFile(file);
    ASSERT_TRUE(bytes.starts_with("\xFF\xFE"));
    // The tests' own strict decoder reads the file here, not DecodeRegFile, so a lenient reading
    // by the tool could not hide a bad export. The byte-order mark is cut off first.
    const auto decoded = lt::test::StrictUtf16Le(std::string_view(bytes).substr(2));
    ASSERT_TRUE(decoded) << "the file is not UTF-16";
    const std::u32string text = lt::test::OneReplacementPerRun(*decoded);
    const std::u32string key = U"[HKEY_CURRENT_USER\\Software\\Bad]\r\n";
    // Sought together with the key's line, which shows that a is the first value below it.
    EXPECT_NE(text.find(key + U"\"a\"=\"" + t.shown + U"\"\r\n"), std::u32string::npos);
    EXPECT_NE(text.find(U"\r\n\"" + t.shown + U"\"=\"1\"\r\n"), std::u32string::npos);
    EXPECT_NE(text.find(U"\r\n[HKEY_CURRENT_USER\\Software\\Bad\\" + t.shown + U"]\r\n\"k\"=\"2\""),
              std::u32string::npos);
    // The texts written as hex are UTF-16 too, with their NULs.
    const auto expand = HexAfter(*decoded, U"\"b\"=hex(2):");
    ASSERT_TRUE(expand);
    const auto expandText = lt::test::StrictUtf16Le(*expand);
    ASSERT_TRUE(expandText);
    // The decoded text must end in its NUL, which the hive's bytes did not have: the export adds
    // it.
    EXPECT_EQ(lt::test::OneReplacementPerRun(*expandText), t.shown + U'\0');
    const auto multi = HexAfter(*decoded, U"\"c\"=hex(7):");
    ASSERT_TRUE(multi);
    const auto multiText = lt::test::StrictUtf16Le(*multi);
    ASSERT_TRUE(multiText);
    // The valid first string comes through unchanged beside the replaced one, and the two NULs at
    // the end are kept.
    EXPECT_EQ(lt::test::OneReplacementPerRun(*multiText),
              std::u32string(U"ok\0", 3) + t.shown + std::u32string(2, U'\0'));
}

INSTANTIATE_TEST_SUITE_P(RegTool, NotUtf8, testing::ValuesIn(kBadTexts));

TEST_F(RegTool, ImportRefusesWhatIsNotUtf16AndStoresNothing) {
    const std::string lone = std::string("\x00\xD8", 2);  // a high surrogate with no low one
    // In the first case substr(2) cuts the second byte-order mark off, so the lone surrogate sits
    // in the middle of one text. In the second a single extra byte leaves half a UTF-16 unit. In
    // the third the file is plain ASCII and the fault is in the hex bytes: 78 00 is "x", 00 d8 the
    // lone surrogate, 00 00 the NUL.
    const struct {
        const char* label;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"a lone surrogate in the file",
         Utf16WithBom("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Bad]\r\n\"good\"=\"1\"\r\n\"a\"=\"x") +
             lone + Utf16WithBom("\"\r\n").substr(2),
         "ERROR: Line 5: the text is not valid UTF-16.\n"},
        {"half a character at the end of the file",
         Utf16WithBom("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Bad]\r\n\"good\"=\"1\"\r\n") +
             "x",
         "ERROR: Line 5: the text is not valid UTF-16.\n"},
        {"a lone surrogate in a text as hex",
         "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\Bad]\r\n\"good\"=\"1\"\r\n\"a\"=hex(2):78,00,00,d8,00,"
         "00\r\n",
         "ERROR: Line 5: the data of \"a\" is not valid UTF-16.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = lt::test::ConfigHome() + "/bad.reg";
        WriteFile(file, c.bytes);
        const Result r = Reg({"import", file.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error);
        EXPECT_FALSE(KeyExists("Software\\Bad"));
    }
}

}  // namespace
