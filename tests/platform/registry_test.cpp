// The registry calls over the hive: keys, values, handles, durability, damage,
// read-only and full disks, and two running copies at once.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/hive.h"
#include "platform/xdg_paths.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr DWORD kAccess = 0x3F;
constexpr const char* kCosts = "Software\\VB and VBA Program Settings\\Linetick\\Costs";
// A fresh hive already holds this key, empty. Opening it is therefore the shortest way for a test
// to have the hive opened, or made, without adding a key of its own.
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// An open key, closed when it goes.
class Key {
  public:
    Key() = default;
    explicit Key(HKEY h) : h_(h) {}
    // Leaves 0 in the source, so that one handle is closed once although two objects have held it.
    Key(Key&& other) noexcept : h_(std::exchange(other.h_, 0)) {}
    ~Key() {
        if (h_) RegCloseKey(h_);
    }
    HKEY get() const { return h_; }
    // For calls that return a handle through a pointer. Writing through it does not close a handle
    // already held, so it belongs on an empty Key or on one whose handle was closed by hand.
    HKEY* out() { return &h_; }

  private:
    HKEY h_ = 0;
};

// A failure is recorded but does not end the test, since a function that returns a value cannot
// use ASSERT. The caller then gets whatever handle the call left, 0 if it wrote none.
Key Create(const char* path, DWORD* disposition = nullptr) {
    Key key;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess,
                              nullptr, key.out(), disposition),
              ERROR_SUCCESS)
        << path;
    return key;
}

// Hands the status back unchecked, because many tests expect the open to fail. Create, by
// contrast, expects success.
LONG Open(const char* path, Key* key) {
    return RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, kAccess, key->out());
}

// The length comes from the view and not from a terminator, so NUL bytes inside the data are
// stored and no closing NUL is counted.
LONG Set(HKEY key, const char* name, DWORD type, std::string_view bytes) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

LONG Put(HKEY key, const char* name, std::string_view text) {
    return Set(key, name, REG_SZ, text);
}

// Equality covers type and bytes together, so the same text stored under another type does not
// compare equal.
struct Stored {
    DWORD type = 0;
    std::string bytes;
    bool operator==(const Stored&) const = default;
};

void PrintTo(const Stored& s, std::ostream* os) {
    *os << "type " << s.type << " bytes " << testing::PrintToString(s.bytes);
}

// The value through the two-step query the program uses.
std::optional<Stored> Read(HKEY key, const char* name) {
    Stored v;
    DWORD size = 0;
    // Any failure gives nullopt, a deleted key or a bad handle as much as a missing value. Tests
    // that care about the reason call the query themselves.
    if (RegQueryValueExA(key, name, nullptr, &v.type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    v.bytes.assign(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &v.type, reinterpret_cast<BYTE*>(v.bytes.data()),
                         &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The second call sets size to the number of bytes it delivered, and the string is cut to
    // that.
    v.bytes.resize(size);
    return v;
}

// Opens the key anew at each call, so it reads from whichever hive is current and does not depend
// on a handle from before a close or a switch. A missing key and a missing value both give
// nullopt.
std::optional<std::string> ReadAt(const char* path, const char* name) {
    Key key;
    if (Open(path, &key) != ERROR_SUCCESS) return std::nullopt;
    const auto v = Read(key.get(), name);
    if (!v) return std::nullopt;
    return v->bytes;
}

std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Room on the way in, name length on the way out, so it has to be set again each round.
        // Left over from a one-letter name, it would claim room for one character and the next
        // call would fail.
        DWORD size = sizeof name;
        // Any failure ends the list, not just the end of the keys. A bad handle therefore looks
        // like a key without sub-keys, and tests of bad handles call the enumeration directly.
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Reset each round for the same reason as in SubKeyNames: the call overwrites it with the
        // length of the name.
        DWORD size = sizeof name;
        if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

// Reads in binary so that nothing is translated. A file that cannot be opened gives an empty
// string and no failure.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Overwrites an existing file in place, which keeps its permission bits.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Masks out the file type and keeps the permission bits, including set-user-ID, set-group-ID
    // and sticky, so that a stray one of those would show as well.
    return st.st_mode & 07777;
}

// Another connection to the hive file, as a second running copy has: sees what is
// committed, and whether anything was.
class Observer {
  public:
    Observer() {
        sqlite3* raw = nullptr;
        // Opened without SQLITE_OPEN_CREATE: the hive must exist before an Observer is made, and
        // the observer cannot bring one into being by looking.
        EXPECT_EQ(sqlite3_open_v2(lt::HivePath().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        db_.reset(raw);
        // Waits up to five seconds for a lock, so that a passing write by the registry's own
        // connection does not fail an observation.
        sqlite3_busy_timeout(raw, 5000);
    }
    // Changes whenever another connection commits.
    std::int64_t DataVersion() { return Int("PRAGMA data_version"); }
    // The first column of the first row, or -1 when the query gives no row. A data version has a
    // meaning only against an earlier one from this same connection, so tests compare two readings
    // of one Observer.
    std::int64_t Int(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_.get(), sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        std::int64_t value = -1;
        if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    }
    int Exec(const char* sql) { return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr); }
    // Whether a value of that name is committed anywhere in the hive.
    bool Sees(const char* name) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_.get(), "SELECT count(*) FROM vals WHERE name = ?1", -1, &stmt,
                           nullptr);
        // The name is bound and not copied, which is enough because it outlives the statement. The
        // call that finalizes the statement also ends its read, so the next look starts from the
        // latest commit.
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
        const bool seen = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) > 0;
        sqlite3_finalize(stmt);
        return seen;
    }

  private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

// The busy timeout and the open hive belong to the process and not to a test. Both are put back
// here, so that a short timeout or an open connection does not leak into the next test.
class Registry : public testing::Test {
  protected:
    void TearDown() override {
        lt::SetHiveBusyTimeout(5000ms);
        lt::CloseHive();
    }
};

// ---- where the hive lives ----

TEST_F(Registry, HivePathFollowsXdgConfigHome) {
    const std::string home = std::getenv("HOME");
    // An unset, empty or relative variable falls back to .config under the home folder. An
    // absolute one is taken as it stands, and a closing slash does not lead to a doubled one in
    // the path.
    const struct {
        const char* xdg;  // nullptr: unset
        std::string hive;
    } cases[] = {
        {nullptr, home + "/.config/linetick/registry.db"},
        {"", home + "/.config/linetick/registry.db"},
        {"relative/config", home + "/.config/linetick/registry.db"},
        {"/somewhere/config", "/somewhere/config/linetick/registry.db"},
        {"/somewhere/config/", "/somewhere/config/linetick/registry.db"},
    };
    for (const auto& c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(lt::HivePath(), c.hive) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST_F(Registry, NewHiveIsPrivateAndHasTheEmptyRunKey) {
    // Modes must not depend on the umask of whoever starts the program.
    const mode_t old = ::umask(0);
    // With the umask at 0 nothing is masked out of the modes the program asks for, so the modes
    // checked below are its own choice. The open is what makes the folders and the file.
    Key run;
    ASSERT_EQ(Open(kRun, &run), ERROR_SUCCESS);
    ::umask(old);
    EXPECT_TRUE(ValueNames(run.get()).empty());
    EXPECT_TRUE(SubKeyNames(run.get()).empty());
    EXPECT_EQ(ModeOf(lt::test::ConfigHome()), 0700u);
    EXPECT_EQ(ModeOf(fs::path(lt::test::HiveFile()).parent_path()), 0700u);
    EXPECT_EQ(ModeOf(lt::test::HiveFile()), 0600u);

    // The write-ahead files, which hold the newest data, are as private as the hive.
    Key costs = Create(kCosts);
    // The write puts something into the write-ahead log. The two extra files have to be checked
    // while the hive is open, since the last connection to close normally removes them.
    ASSERT_EQ(Put(costs.get(), "WE", "1.5"), ERROR_SUCCESS);
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string file = lt::test::HiveFile() + suffix;
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(ModeOf(file), 0600u) << file;
    }
}

TEST_F(Registry, ChangingXdgConfigHomeSwitchesHives) {
    const std::string first = lt::test::ConfigHome();
    // A folder that does not exist yet, beside the first one. The program has to make it when the
    // variable points there.
    const std::string second = first + "-other";
    Key costs = Create(kCosts);
    ASSERT_EQ(Put(costs.get(), "WE", "1.5"), ERROR_SUCCESS);

    setenv("XDG_CONFIG_HOME", second.c_str(), 1);
    // The lookup finds nothing, yet it opens the hive of the new folder and so creates it, as the
    // check for the file below confirms.
    EXPECT_EQ(ReadAt(kCosts, "WE"), std::nullopt);
    // A handle belongs to the hive it was opened in.
    EXPECT_EQ(Put(costs.get(), "WE", "9"), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(fs::exists(second + "/linetick/registry.db"));

    setenv("XDG_CONFIG_HOME", first.c_str(), 1);
    // The switch back reaches the first hive with its data untouched. It also comes before the
    // removal, so that the second hive is no longer the current one when its folder goes.
    EXPECT_EQ(ReadAt(kCosts, "WE"), "1.5");
    fs::remove_all(second);
}

// ---- keys and names ----

TEST_F(Registry, PathsAndNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    {
        Key costs = Create(kCosts);
        ASSERT_EQ(Put(costs.get(), "WE", "1.5"), ERROR_SUCCESS);
    }
    // Besides upper and lower case, the last two paths carry a closing and a doubled backslash:
    // empty parts of a path are skipped and do not name a key.
    const struct {
        const char* path;
        const char* name;
    } spellings[] = {
        {"Software\\VB and VBA Program Settings\\Linetick\\Costs", "WE"},
        {"SOFTWARE\\vb and vba program settings\\LINETICK\\costs", "we"},
        {"software\\Vb And Vba Program Settings\\linetick\\COSTS", "We"},
        {"Software\\VB and VBA Program Settings\\Linetick\\Costs\\", "wE"},
        {"Software\\\\VB and VBA Program Settings\\Linetick\\Costs", "WE"},
    };
    for (const auto& s : spellings)
        EXPECT_EQ(ReadAt(s.path, s.name), "1.5") << s.path << " " << s.name;

    // Writing through another spelling replaces the value; the names stay as first written.
    {
        DWORD disposition = 0;
        Key same = Create("software\\vb and vba program settings\\linetick\\COSTS", &disposition);
        EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
        ASSERT_EQ(Put(same.get(), "we", "2"), ERROR_SUCCESS);
        // One name and not two: "we" found the value written as "WE", replaced its data and left
        // the spelling alone.
        EXPECT_EQ(ValueNames(same.get()), std::vector<std::string>{"WE"});
    }
    EXPECT_EQ(ReadAt(kCosts, "WE"), "2");
    Key linetick;
    ASSERT_EQ(Open("Software\\VB and VBA Program Settings\\Linetick", &linetick), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(linetick.get()), std::vector<std::string>{"Costs"});
}

TEST_F(Registry, OpenNeverCreates) {
    Key key;
    EXPECT_EQ(Open("Software\\VB and VBA Program Settings\\Linetick\\Options", &key),
              ERROR_FILE_NOT_FOUND);
    // The failed open leaves 0 in the handle, so the destructor of Key has nothing to close.
    EXPECT_EQ(key.get(), 0u);
    Key software;
    ASSERT_EQ(Open("Software", &software), ERROR_SUCCESS);
    // Only the key every fresh hive has: the failed open did not leave the first part of its path
    // behind either.
    EXPECT_EQ(SubKeyNames(software.get()), std::vector<std::string>{"Microsoft"});
}

TEST_F(Registry, CreateMakesEveryMissingKeyAlongThePath) {
    DWORD disposition = 0;
    {
        Key costs = Create(kCosts, &disposition);
        EXPECT_NE(costs.get(), 0u);
        // The disposition speaks of the last key on the path. Here the keys above it were missing
        // too, and the middle one is opened on its own further down.
        EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    }
    Key again = Create(kCosts, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    Key software;
    ASSERT_EQ(Open("Software", &software), ERROR_SUCCESS);
    // "Microsoft" came with the fresh hive as the parent of the Run key; the other is the one link
    // of the new path that sits directly below Software.
    EXPECT_EQ(SubKeyNames(software.get()),
              (std::vector<std::string>{"Microsoft", "VB and VBA Program Settings"}));
    Key middle;
    EXPECT_EQ(Open("Software\\VB and VBA Program Settings\\Linetick", &middle), ERROR_SUCCESS);
}

TEST_F(Registry, EmptyOrNullSubKeyOpensTheKeyItself) {
    // The cast gives both list elements the same type, without which the loop's list could not be
    // deduced.
    for (const char* subKey : {static_cast<const char*>(nullptr), ""}) {
        Key root;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, kAccess, root.out()), ERROR_SUCCESS);
        EXPECT_NE(root.get(), 0u);
        EXPECT_EQ(SubKeyNames(root.get()), std::vector<std::string>{"Software"});
        DWORD disposition = 0;
        Key created;
        // Creating with no sub-key means the key already held, so nothing is made and the
        // disposition says opened.
        ASSERT_EQ(RegCreateKeyExA(root.get(), subKey, 0, nullptr, 0, kAccess, nullptr,
                                  created.out(), &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
        ASSERT_EQ(Put(created.get(), "AtRoot", "1"), ERROR_SUCCESS);
        // Written through the new handle and read through the predefined one: both stand for the
        // same key. In the second round the value is there already and the same write succeeds
        // again.
        EXPECT_EQ(Read(HKEY_CURRENT_USER, "AtRoot"), (Stored{REG_SZ, "1"}));
    }
}

TEST_F(Registry, NamesAreDataNotSql) {
    Key key = Create("Software\\Odd");
    // Names that would end a quoted SQL string, act as wildcards in a LIKE, or lose a character if
    // backslashes were treated as escapes.
    const char* names[] = {"'; DROP TABLE vals; --", "%", "_", "a\"b", "\\\\"};
    for (const char* n : names) ASSERT_EQ(Put(key.get(), n, n), ERROR_SUCCESS) << n;
    for (const char* n : names) EXPECT_EQ(Read(key.get(), n), (Stored{REG_SZ, n})) << n;
    // Under LIKE the stored "_" would match this one-letter name and "%" would match anything, so
    // a hit here would mean the names are compared as patterns.
    EXPECT_EQ(Read(key.get(), "x"), std::nullopt);  // no pattern matching
    EXPECT_EQ(ValueNames(key.get()).size(), std::size(names));
}

// ---- values ----

TEST_F(Registry, TwoStepQueryReportsTypeAndSizeThenData) {
    const struct {
        const char* label;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"text", REG_SZ, "1.5"},
        {"empty text", REG_SZ, ""},
        {"text outside ASCII, counted in UTF-8 bytes", REG_SZ,
         "\xC2\xA3"
         "1.50"},
        {"32-bit number", REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
        {"binary with a NUL inside", REG_BINARY, std::string("a\0b", 3)},
        {"a type of its own", 42, "xyz"},
    };
    Key key = Create("Software\\Query");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(Set(key.get(), c.label, c.type, c.bytes), ERROR_SUCCESS);
        const auto size = static_cast<DWORD>(c.bytes.size());

        DWORD type = 0, reported = 0;
        ASSERT_EQ(RegQueryValueExA(key.get(), c.label, nullptr, &type, nullptr, &reported),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(reported, size);

        // Skipped for empty data, where size - 1 would wrap round to the largest DWORD.
        if (size > 0) {
            std::string shortBuffer(size - 1, '\0');
            DWORD have = size - 1;
            EXPECT_EQ(RegQueryValueExA(key.get(), c.label, nullptr, &type,
                                       reinterpret_cast<BYTE*>(shortBuffer.data()), &have),
                      ERROR_MORE_DATA);
            // The refusal still reports the full size: for "1.5", a buffer of 2 bytes gives
            // ERROR_MORE_DATA and 3.
            EXPECT_EQ(have, size);
        }

        // One byte more than the data, filled with a value that is not NUL, so that a write past
        // the stated size can be seen.
        std::string buffer(size + 1, '\xAA');
        DWORD have = size;
        ASSERT_EQ(RegQueryValueExA(key.get(), c.label, nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer.data()), &have),
                  ERROR_SUCCESS);
        EXPECT_EQ(have, size);
        EXPECT_EQ(buffer.substr(0, size), c.bytes);
        EXPECT_EQ(buffer[size], '\xAA');  // an exact buffer gets nothing more

        // With room to spare a text gets a NUL after it, not counted.
        have = size + 1;
        ASSERT_EQ(RegQueryValueExA(key.get(), c.label, nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer.data()), &have),
                  ERROR_SUCCESS);
        EXPECT_EQ(have, size);
        // The spare byte still holds 0xAA from the check before, so a NUL there was written by
        // this call. Types other than REG_SZ leave it alone, because for them a NUL would be data
        // nobody stored.
        EXPECT_EQ(buffer[size], c.type == REG_SZ ? '\0' : '\xAA');
    }
}

TEST_F(Registry, SetStoresExactlyTheBytesCounted) {
    Key key = Create("Software\\Bytes");
    const BYTE text[] = "abcdef";
    // Two of the seven bytes in the array, counting its NUL: the stored text is "ab", and the call
    // does not look for a terminator.
    ASSERT_EQ(RegSetValueExA(key.get(), "Part", 0, REG_SZ, text, 2), ERROR_SUCCESS);
    EXPECT_EQ(Read(key.get(), "Part"), (Stored{REG_SZ, "ab"}));
    // A null pointer is accepted when the count is 0, and the value exists with empty data, which
    // is different from no value.
    ASSERT_EQ(RegSetValueExA(key.get(), "None", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(Read(key.get(), "None"), (Stored{REG_BINARY, ""}));
    // A later set of the same name replaces type and bytes.
    ASSERT_EQ(Set(key.get(), "Part", REG_DWORD, std::string("\x07\x00\x00\x00", 4)), ERROR_SUCCESS);
    EXPECT_EQ(Read(key.get(), "Part"), (Stored{REG_DWORD, std::string("\x07\x00\x00\x00", 4)}));
}

TEST_F(Registry, MissingValuesAreNotFound) {
    Key key = Create(kCosts);
    DWORD type = 77, size = 5;
    // A missing value is reported at the size step already, so a caller need not go on to fetch
    // data.
    EXPECT_EQ(RegQueryValueExA(key.get(), "WE", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key.get(), "WE"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(Put(key.get(), "WE", "1"), ERROR_SUCCESS);
    // Deletion finds the value under another spelling too. Deleting again afterwards is an error
    // and not a silent success.
    EXPECT_EQ(RegDeleteValueA(key.get(), "we"), ERROR_SUCCESS);
    EXPECT_EQ(Read(key.get(), "WE"), std::nullopt);
    EXPECT_EQ(RegDeleteValueA(key.get(), "WE"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, EnumerationGoesInNameOrderWhateverTheCase) {
    Key key = Create("Software\\List");
    // Made in an order that is not the sorted one, so a listing in order of creation would fail.
    // Each name serves as a sub-key and as a value.
    for (const char* name : {"b", "A", "c"}) {
        Key sub = Create(("Software\\List\\" + std::string(name)).c_str());
        ASSERT_EQ(Put(key.get(), name, name), ERROR_SUCCESS);
    }
    EXPECT_EQ(SubKeyNames(key.get()), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(ValueNames(key.get()), (std::vector<std::string>{"A", "b", "c"}));

    // Room for the letter but not for the NUL after it: a name of one character needs a buffer of
    // two.
    char name[1];
    DWORD size = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    char value[8];
    DWORD valueSize = sizeof value;
    DWORD type = 0;
    BYTE data[1];
    DWORD dataSize = 0;  // too short for the one byte of data
    // Index 1 is "b", whose data is one byte. The name fits and the data does not, and the call
    // reports the size the data needs.
    EXPECT_EQ(RegEnumValueA(key.get(), 1, value, &valueSize, nullptr, &type, data, &dataSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 1u);
    size = sizeof value;
    // Three entries have the indexes 0 to 2, so index 3 is the first one past the end, for
    // sub-keys and for values alike.
    EXPECT_EQ(RegEnumKeyExA(key.get(), 3, value, &size, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    valueSize = sizeof value;
    EXPECT_EQ(RegEnumValueA(key.get(), 3, value, &valueSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, ListingsInOnePassGiveWhatTheEnumerationsGive) {
    Key full = Create("Software\\Full");
    // The empty name is allowed for a value but not for a sub-key, which is called "x" instead.
    // The data starts with a NUL, so a listing that treated it as a C string would return nothing
    // of it.
    for (const char* name : {"b", "A", "c", "", "B2"}) {
        Key sub = Create(("Software\\Full\\" + std::string(*name ? name : "x")).c_str());
        ASSERT_EQ(Set(full.get(), name, REG_BINARY, std::string(1, '\0') + name), ERROR_SUCCESS);
    }
    Key empty = Create("Software\\Empty");
    // The single-call listings are held against the index-by-index ones, for a key with entries,
    // one without and the predefined root. What is checked is that both agree, in content and in
    // order.
    for (const auto& [label, key] :
         {std::pair{"a full key", full.get()}, std::pair{"an empty key", empty.get()},
          std::pair{"the root", HKEY_CURRENT_USER}}) {
        SCOPED_TRACE(label);
        std::vector<lt::RegEntry> values;
        ASSERT_EQ(lt::RegListValues(key, &values), ERROR_SUCCESS);
        std::vector<std::string> names;
        for (const lt::RegEntry& v : values) {
            names.push_back(v.name);
            EXPECT_EQ(Read(key, v.name.c_str()), (Stored{v.type, v.data})) << v.name;
        }
        EXPECT_EQ(names, ValueNames(key));
        std::vector<std::string> subKeys;
        ASSERT_EQ(lt::RegListSubKeys(key, &subKeys), ERROR_SUCCESS);
        EXPECT_EQ(subKeys, SubKeyNames(key));
    }
    // One value read directly gives its name as first written.
    lt::RegEntry one;
    ASSERT_EQ(lt::RegQueryStoredValue(full.get(), "b2", &one), ERROR_SUCCESS);
    EXPECT_EQ(one.name, "B2");
    // Three bytes: the leading NUL and the two letters, under the spelling first stored and not
    // the "b2" asked for.
    EXPECT_EQ(one.data, std::string("\0B2", 3));
    EXPECT_EQ(lt::RegQueryStoredValue(full.get(), "none", &one), ERROR_FILE_NOT_FOUND);
    std::string stored;
    Key spelled;
    ASSERT_EQ(Open("SOFTWARE\\full", &spelled), ERROR_SUCCESS);
    ASSERT_EQ(lt::RegStoredKeyName(spelled.get(), &stored), ERROR_SUCCESS);
    // The last part of the path alone, spelled as it was created and not as it was opened.
    EXPECT_EQ(stored, "Full");

    // A deleted key says so, as the enumerations do.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Empty"), ERROR_SUCCESS);
    std::vector<lt::RegEntry> values;
    std::vector<std::string> subKeys;
    // The handle is still open although its key is gone. The status sets a deleted key apart from
    // an empty one, for which the listing succeeds with nothing in it.
    EXPECT_EQ(lt::RegListValues(empty.get(), &values), ERROR_KEY_DELETED);
    EXPECT_EQ(lt::RegListSubKeys(empty.get(), &subKeys), ERROR_KEY_DELETED);
    EXPECT_EQ(lt::RegStoredKeyName(empty.get(), &stored), ERROR_KEY_DELETED);
}

TEST_F(Registry, DeleteTreeRemovesEverythingBelow) {
    {
        // The handles of this block are closed before the deletions, so what follows concerns
        // stored keys and not open handles.
        Key a = Create("Software\\Tree\\A\\Deep");
        ASSERT_EQ(Put(a.get(), "x", "1"), ERROR_SUCCESS);
        Key tree = Create("Software\\Tree");
        ASSERT_EQ(Put(tree.get(), "own", "1"), ERROR_SUCCESS);
        Key b = Create("Software\\Tree\\B");
    }
    // Without a sub-key the key stays, emptied of keys and values.
    Key tree;
    ASSERT_EQ(Open("Software\\Tree", &tree), ERROR_SUCCESS);
    // The handle is used again right after: it stays valid because its own key was kept.
    ASSERT_EQ(RegDeleteTreeA(tree.get(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeyNames(tree.get()).empty());
    EXPECT_TRUE(ValueNames(tree.get()).empty());
    Key gone;
    EXPECT_EQ(Open("Software\\Tree\\A\\Deep", &gone), ERROR_FILE_NOT_FOUND);

    // With a sub-key given, that key goes as well, and it is found whatever the case of its name.
    // A second deletion then has nothing to find.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "software\\TREE"), ERROR_SUCCESS);
    Key again;
    EXPECT_EQ(Open("Software\\Tree", &again), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, HandleOfADeletedKeyReportsIt) {
    Key doomed = Create("Software\\Doomed");
    ASSERT_EQ(Put(doomed.get(), "x", "1"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Doomed"), ERROR_SUCCESS);
    // A new key of the same name is another key.
    Key reborn = Create("Software\\Doomed");

    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(doomed.get(), "x", nullptr, nullptr, nullptr, &size),
              ERROR_KEY_DELETED);
    // A handle is tied to the key it was opened on and not to the path. If it were looked up by
    // path again, this write would land in the new key of the same name.
    EXPECT_EQ(Put(doomed.get(), "y", "1"), ERROR_KEY_DELETED);
    Key sub;
    EXPECT_EQ(
        RegCreateKeyExA(doomed.get(), "Sub", 0, nullptr, 0, kAccess, nullptr, sub.out(), nullptr),
        ERROR_KEY_DELETED);
    // None of the refused calls left a value or a sub-key in the new key, and the old value did
    // not come back with the name.
    EXPECT_TRUE(ValueNames(reborn.get()).empty());
    EXPECT_TRUE(SubKeyNames(reborn.get()).empty());
}

// ---- handles ----

TEST_F(Registry, BadHandlesFailWithoutEffect) {
    // The number is kept after closing, to serve below as a stale handle. A plain HKEY and not a
    // Key, whose destructor would close it again.
    HKEY closed = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, kAccess, &closed), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // Made after the first open, because an Observer needs the hive file to exist.
    Observer observer;
    const std::int64_t version = observer.DataVersion();

    const struct {
        const char* label;
        HKEY handle;
    } handles[] = {
        {"a handle that failed to open", 0},
        {"a closed handle", closed},
        {"a number never handed out", 0x1234},
        {"HKEY_LOCAL_MACHINE", 0x80000002u},
    };
    for (const auto& h : handles) {
        SCOPED_TRACE(h.label);
        // Starts as a number that is not 0, so that the 0 checked afterwards must have been
        // written by the failing call. A caller that ignores the status is then left with a handle
        // that is refused.
        HKEY out = 99;
        EXPECT_EQ(RegOpenKeyExA(h.handle, "Software", 0, kAccess, &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(out, 0u);
        out = 99;
        EXPECT_EQ(RegCreateKeyExA(h.handle, "Made", 0, nullptr, 0, kAccess, nullptr, &out, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(out, 0u);
        EXPECT_EQ(Put(h.handle, "Linetick", "x"), ERROR_INVALID_HANDLE);
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExA(h.handle, "Linetick", nullptr, nullptr, nullptr, &size),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteValueA(h.handle, "Linetick"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteTreeA(h.handle, nullptr), ERROR_INVALID_HANDLE);
        char name[256];
        size = sizeof name;
        EXPECT_EQ(RegEnumKeyExA(h.handle, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        size = sizeof name;
        EXPECT_EQ(RegEnumValueA(h.handle, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(h.handle), ERROR_INVALID_HANDLE);
    }
    // The version moves when another connection commits, so an equal one shows that none of the
    // refused calls wrote anything.
    EXPECT_EQ(observer.DataVersion(), version);
    EXPECT_EQ(SubKeyNames(HKEY_CURRENT_USER), std::vector<std::string>{"Software"});
}

TEST_F(Registry, OpenedHandlesAreSmallDistinctNumbers) {
    Key a, b;
    // The same key twice: each open gives its own handle, so closing one does not close the other.
    ASSERT_EQ(Open(kRun, &a), ERROR_SUCCESS);
    ASSERT_EQ(Open(kRun, &b), ERROR_SUCCESS);
    EXPECT_NE(a.get(), 0u);
    EXPECT_NE(a.get(), b.get());
    // Predefined keys have the top bit set, as HKEY_LOCAL_MACHINE at 0x80000002 has, so an opened
    // handle below 0x80000000 cannot be taken for one of them.
    EXPECT_LT(a.get(), 0x80000000u);
    // Closing the predefined key changes nothing.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(HKEY_CURRENT_USER), std::vector<std::string>{"Software"});
}

TEST_F(Registry, AHandleLivesAsLongAsTheFileItWasOpenedIn) {
    // Closing the hive does not end a handle by itself. What counts is whether the file opened
    // next is the one the handle came from.
    const struct {
        const char* label;
        void (*between)();  // while the hive is closed
        LONG expected;
    } cases[] = {
        {"the same file opened again", [] {}, ERROR_SUCCESS},
        {"a damaged file set aside for a fresh one",
         [] { WriteBytes(lt::test::HiveFile(), "this is not a database\n"); },
         ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Key costs = Create(kCosts);
        ASSERT_EQ(Put(costs.get(), "WE", "1"), ERROR_SUCCESS);
        lt::CloseHive();
        c.between();
        // The damaged file makes the hive print a notice, which is kept out of the test's output.
        testing::internal::CaptureStderr();
        Key run;
        // Opening another key first makes the hive open again, so the old handle is then judged
        // against the file now in use.
        const LONG opened = Open(kRun, &run);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(opened, ERROR_SUCCESS);
        EXPECT_EQ(Put(costs.get(), "WE", "2"), c.expected);
        // Closed by hand to check the status. The handle is then set to 0, or the destructor would
        // close it a second time.
        EXPECT_EQ(RegCloseKey(*costs.out()), c.expected);
        *costs.out() = 0;
    }
}

// ---- commits ----

TEST_F(Registry, SavingAnUnchangedValueCommitsNothing) {
    {
        Key costs = Create(kCosts);
        ASSERT_EQ(Put(costs.get(), "WE", "1.5"), ERROR_SUCCESS);
    }
    // Opened after the first save, so that save is already part of the version the loop is
    // compared with.
    Observer observer;
    const std::int64_t version = observer.DataVersion();
    // As the settings store saves: create the key, set, close.
    for (int i = 0; i < 1000; ++i) {
        Key costs = Create(kCosts);
        // Another spelling of the name with the same bytes counts as unchanged. A thousand such
        // saves cost no commit.
        ASSERT_EQ(Put(costs.get(), "we", "1.5"), ERROR_SUCCESS);
    }
    EXPECT_EQ(observer.DataVersion(), version);

    Key costs = Create(kCosts);
    ASSERT_EQ(Put(costs.get(), "WE", "1.6"), ERROR_SUCCESS);
    const std::int64_t changed = observer.DataVersion();
    EXPECT_NE(changed, version);
    // The same bytes under another type are a change too.
    ASSERT_EQ(Set(costs.get(), "WE", REG_BINARY, "1.6"), ERROR_SUCCESS);
    EXPECT_NE(observer.DataVersion(), changed);
    EXPECT_EQ(Read(costs.get(), "WE"), (Stored{REG_BINARY, "1.6"}));
}

TEST_F(Registry, TransactionJoinsEveryCallAndCommitsOnce) {
    Key costs = Create(kCosts);
    ASSERT_EQ(Put(costs.get(), "Total", "10"), ERROR_SUCCESS);
    Observer observer;
    // Starts as true so that the check fails if the body stops before it has looked.
    bool seenInside = true;
    const LONG status = lt::RegRunInTransaction([&] {
        const auto total = Read(costs.get(), "Total");
        // Leaves the body and not the whole test; the expectations after the transaction still
        // run.
        ASSERT_TRUE(total);
        ASSERT_EQ(Put(costs.get(), "Total", std::to_string(std::stoi(total->bytes) + 5)),
                  ERROR_SUCCESS);
        // The inner transaction joins the outer one and does not commit when it ends, which is why
        // its Marker must be invisible to the observer just after. The sum is 10 + 5, so the
        // observer also looks for a stored 15.
        const LONG inner = lt::RegRunInTransaction([&] {
            Key options = Create("Software\\VB and VBA Program Settings\\Linetick\\Options");
            ASSERT_EQ(Put(options.get(), "Marker", "1"), ERROR_SUCCESS);
        });
        EXPECT_EQ(inner, ERROR_SUCCESS);
        // Nothing is visible to another copy before the outer transaction ends.
        seenInside = observer.Sees("Marker") ||
                     observer.Int("SELECT count(*) FROM vals WHERE data = CAST('15' AS BLOB)") > 0;
    });
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_FALSE(seenInside);
    EXPECT_TRUE(observer.Sees("Marker"));
    EXPECT_EQ(Read(costs.get(), "Total"), (Stored{REG_SZ, "15"}));
}

TEST_F(Registry, TransactionThatThrowsChangesNothing) {
    Key costs = Create(kCosts);
    ASSERT_EQ(Put(costs.get(), "Total", "10"), ERROR_SUCCESS);
    // The exception passes through to the caller after the write has been undone: Total goes from
    // 10 to 99 and back to 10.
    EXPECT_THROW(lt::RegRunInTransaction([&] {
                     Put(costs.get(), "Total", "99");
                     throw std::runtime_error("caller's own failure");
                 }),
                 std::runtime_error);
    EXPECT_EQ(Read(costs.get(), "Total"), (Stored{REG_SZ, "10"}));
    // The hive is usable afterwards, outside any transaction.
    ASSERT_EQ(Put(costs.get(), "Total", "11"), ERROR_SUCCESS);
    // Looks from another connection, because the registry's own would also see a write stuck in a
    // transaction left open. Total was committed before the throw as well, so this confirms that
    // the value is there for others.
    Observer observer;
    EXPECT_TRUE(observer.Sees("Total"));
}

TEST_F(Registry, ACallRefusedInsideATransactionFailsAllOfIt) {
    // Past the two limits: 20,000 characters against 16,383 for a value name, and 300 against 255
    // for one part of a key path.
    const std::string longName(20000, 'n');
    const std::string longKey = "Software\\" + std::string(300, 'k');
    const struct {
        const char* label;
        std::function<LONG(HKEY)> refused;
    } cases[] = {
        {"a value name past 16,383 characters",
         [&](HKEY key) { return Put(key, longName.c_str(), "1"); }},
        {"a key name past 255 characters",
         [&](HKEY) {
             Key made;
             return RegCreateKeyExA(HKEY_CURRENT_USER, longKey.c_str(), 0, nullptr, 0, kAccess,
                                    nullptr, made.out(), nullptr);
         }},
        {"data without its size",
         [](HKEY key) {
             BYTE data[4];
             return RegQueryValueExA(key, "Total", nullptr, nullptr, data, nullptr);
         }},
        {"a deletion of an over-long name",
         [&](HKEY key) { return RegDeleteValueA(key, longName.c_str()); }},
    };
    Key costs = Create(kCosts);
    ASSERT_EQ(Put(costs.get(), "Total", "10"), ERROR_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LONG refused = ERROR_SUCCESS;
        // Two calls succeed before the refused one, and the body does not pass the refusal on. The
        // transaction notices it by itself, undoes both and returns the refused call's status.
        const LONG status = lt::RegRunInTransaction([&] {
            ASSERT_EQ(Put(costs.get(), "Total", "999"), ERROR_SUCCESS);
            Key made = Create("Software\\Imported");
            refused = c.refused(costs.get());
        });
        EXPECT_EQ(refused, ERROR_INVALID_PARAMETER);
        EXPECT_EQ(status, ERROR_INVALID_PARAMETER);
        EXPECT_EQ(Read(costs.get(), "Total"), (Stored{REG_SZ, "10"}));
        Key imported;
        EXPECT_EQ(Open("Software\\Imported", &imported), ERROR_FILE_NOT_FOUND);
    }
    // Outside a transaction a refusal is the call's own, and the next transaction commits.
    EXPECT_EQ(Put(costs.get(), longName.c_str(), "1"), ERROR_INVALID_PARAMETER);
    // The refusal just before was outside a transaction, so it must not be remembered and fail
    // this one.
    EXPECT_EQ(lt::RegRunInTransaction([&] { Put(costs.get(), "Total", "11"); }), ERROR_SUCCESS);
    EXPECT_EQ(Read(costs.get(), "Total"), (Stored{REG_SZ, "11"}));
}

// ---- another running copy ----

TEST_F(Registry, WriteWaitsForAnotherCopyToFinish) {
    Key costs = Create(kCosts);
    ASSERT_EQ(Put(costs.get(), "WE", "1"), ERROR_SUCCESS);
    std::promise<void> locked;
    std::thread other([&] {
        // The second connection lives wholly in its own thread, as another copy of the program
        // would have its own.
        Observer copy;
        ASSERT_EQ(copy.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
        locked.set_value();
        std::this_thread::sleep_for(300ms);
        copy.Exec("COMMIT");
    });
    // Without this wait the save could run before the other side has the lock, and the test would
    // pass without having waited for anything.
    locked.get_future().wait();
    // Blocks for the rest of the 300 ms, well inside the default timeout of five seconds, and then
    // succeeds.
    EXPECT_EQ(Put(costs.get(), "WE", "2"), ERROR_SUCCESS);
    other.join();
    EXPECT_EQ(Read(costs.get(), "WE"), (Stored{REG_SZ, "2"}));
}

TEST_F(Registry, LockedLongerThanTheBusyTimeoutGivesBusy) {
    Key costs = Create(kCosts);
    ASSERT_EQ(Put(costs.get(), "WE", "1"), ERROR_SUCCESS);
    lt::SetHiveBusyTimeout(100ms);
    Observer copy;
    ASSERT_EQ(copy.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_EQ(Put(costs.get(), "WE", "2"), ERROR_BUSY);
    bool ran = false;
    // The write lock is taken before the body runs, so a locked hive means that the body is not
    // called at all and has nothing to undo.
    EXPECT_EQ(lt::RegRunInTransaction([&] { ran = true; }), ERROR_BUSY);
    EXPECT_FALSE(ran);
    // Reads go on while another copy writes.
    EXPECT_EQ(Read(costs.get(), "WE"), (Stored{REG_SZ, "1"}));
    copy.Exec("ROLLBACK");
    // Succeeds at once after the rollback: a busy status does not leave the connection unusable.
    EXPECT_EQ(Put(costs.get(), "WE", "2"), ERROR_SUCCESS);
}

TEST_F(Registry, TheChangeStampMovesExactlyWhenSomethingIsCommitted) {
    Key costs = Create(kCosts);
    ASSERT_EQ(Put(costs.get(), "WE", "1"), ERROR_SUCCESS);
    // Reads and a save of the same bytes must leave the stamp equal, so that a caller can use it
    // to tell whether cached values are still good.
    const lt::RegStamp start = lt::RegChangeStamp();
    EXPECT_EQ(Read(costs.get(), "WE"), (Stored{REG_SZ, "1"}));
    ASSERT_EQ(Put(costs.get(), "WE", "1"), ERROR_SUCCESS);  // the same again: no commit
    EXPECT_EQ(lt::RegChangeStamp(), start);

    ASSERT_EQ(Put(costs.get(), "WE", "2"), ERROR_SUCCESS);  // our own write
    const lt::RegStamp mine = lt::RegChangeStamp();
    EXPECT_NE(mine, start);

    Observer copy;  // another connection's write
    // X'33' is the single byte of the text "3". It goes in behind the registry's back, so the
    // stamp has to notice commits that no registry call made.
    ASSERT_EQ(copy.Exec("UPDATE vals SET data = X'33' WHERE name = 'WE'"), SQLITE_OK);
    const lt::RegStamp theirs = lt::RegChangeStamp();
    EXPECT_NE(theirs, mine);
    // Asking does not move the stamp: with nothing committed in between, two answers are equal.
    EXPECT_EQ(lt::RegChangeStamp(), theirs);
}

TEST_F(Registry, TheChangeStampMovesWhenAnotherProcessCommits) {
    Key costs = Create(kCosts);
    ASSERT_EQ(Put(costs.get(), "WE", "1"), ERROR_SUCCESS);
    lt::RegStamp before = lt::RegChangeStamp();
    for (const char* text : {"2", "3", "4"}) {
        // The child process has finished by the time Run returns, so its commit lies before the
        // stamp read on the next line.
        ASSERT_EQ(lt::test::Run(QStringLiteral(REGISTRY_CHILD), {"put", kCosts, "WE", text}), 0);
        EXPECT_NE(lt::RegChangeStamp(), before) << text;
        EXPECT_EQ(Read(costs.get(), "WE"), (Stored{REG_SZ, text}));
        // The reference moves on each round. Compared with the first stamp alone, the third write
        // could pass on the strength of the first.
        before = lt::RegChangeStamp();
    }
}

TEST_F(Registry, AfterOneLongWaitWritesGiveUpQuicklyUntilTheHiveIsFree) {
    Key costs = Create(kCosts);
    ASSERT_EQ(Put(costs.get(), "WE", "1"), ERROR_SUCCESS);
    lt::SetHiveBusyTimeout(2000ms);
    Observer copy;
    ASSERT_EQ(copy.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_EQ(Put(costs.get(), "WE", "2"), ERROR_BUSY);  // waits the whole timeout
    QElapsedTimer again;
    again.start();
    EXPECT_EQ(Put(costs.get(), "WE", "3"), ERROR_BUSY);
    // Half the timeout of 2000 ms: a second full wait could not pass this, while a slow machine
    // still has room.
    EXPECT_LT(again.elapsed(), 1000);  // the program is not stalled at every save
    copy.Exec("ROLLBACK");
    // The success is what ends the short waits; the next lock is met with full patience again.
    EXPECT_EQ(Put(costs.get(), "WE", "4"), ERROR_SUCCESS);
    // Free again: a later wait is the whole timeout once more.
    ASSERT_EQ(copy.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    QElapsedTimer patient;
    patient.start();
    EXPECT_EQ(Put(costs.get(), "WE", "5"), ERROR_BUSY);
    // Somewhat under the 2000 ms set, to allow for coarse timing, but far above what a write that
    // gives up quickly takes.
    EXPECT_GE(patient.elapsed(), 1500);
    copy.Exec("ROLLBACK");
}

QString ChildProgram() {
    return QStringLiteral(REGISTRY_CHILD);
}

// Another process holding the hive's write lock, as sqlite3 does inside BEGIN IMMEDIATE,
// for ms milliseconds from the moment it says so.
class Hold {
  public:
    explicit Hold(int ms) {
        child_.start(ChildProgram(), {"hold", QString::number(ms)});
        // Waits for the child to say "held", because a started process does not yet hold the lock.
        // The child's milliseconds run from that moment, so the time it needs to start does not
        // shorten the hold.
        held_ = child_.waitForReadyRead(10000) && child_.readLine().trimmed() == "held";
    }
    // Waits for the child to end and so to release the lock. After the block that holds a Hold,
    // the hive is free of it.
    ~Hold() { child_.waitForFinished(30000); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool held() const { return held_; }

  private:
    QProcess child_;
    bool held_ = false;
};

// The two writers the program has: a single save, and a transaction (the session add).
enum class Writer { Save, Transaction };

LONG Write(Writer writer, HKEY key, const char* text) {
    if (writer == Writer::Save) return Put(key, "WE", text);
    LONG inner = ERROR_SUCCESS;
    const LONG status = lt::RegRunInTransaction([&] { inner = Put(key, "WE", text); });
    // A transaction that could not start leaves inner at success, so its own status has to be
    // looked at first.
    return status != ERROR_SUCCESS ? status : inner;
}

const char* WriterName(Writer writer) {
    return writer == Writer::Save ? "a save" : "a transaction";
}

TEST_F(Registry, AWriteThatGetsThroughBringsBackTheWholeBusyTimeout) {
    // Which writer waits out a long hold, which one then gets through, and which one
    // then meets a hold well inside the whole timeout but longer than the short wait.
    const struct {
        // The three roles go to different writers because the memory of a long wait is shared: a
        // transaction that gets through must restore the patience of a save, and the other way
        // round.
        Writer waitsOut, getsThrough, meetsShortHold;
    } cases[] = {
        {Writer::Save, Writer::Transaction, Writer::Transaction},
        {Writer::Transaction, Writer::Save, Writer::Transaction},
        {Writer::Transaction, Writer::Transaction, Writer::Save},
    };
    Key costs = Create(kCosts);
    ASSERT_EQ(Put(costs.get(), "WE", "1"), ERROR_SUCCESS);
    lt::SetHiveBusyTimeout(2500ms);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(WriterName(c.waitsOut)) + " waits it out, " +
                     WriterName(c.getsThrough) + " gets through, " + WriterName(c.meetsShortHold) +
                     " meets a short hold");
        {
            // Longer than the timeout of 2500 ms: the first write waits that long and gives up
            // with about a second of the hold left, within which the second must give up too.
            Hold hold(3500);
            ASSERT_TRUE(hold.held());
            EXPECT_EQ(Write(c.waitsOut, costs.get(), "2"), ERROR_BUSY);
            // Held past the whole timeout once: later writes give up after a short wait.
            EXPECT_EQ(Write(c.meetsShortHold, costs.get(), "3"), ERROR_BUSY);
        }
        // The block has ended, so the child is gone and this write finds the hive free. Its
        // success brings back the whole timeout.
        EXPECT_EQ(Write(c.getsThrough, costs.get(), "4"), ERROR_SUCCESS);
        {
            Hold hold(800);
            ASSERT_TRUE(hold.held());
            // The hold of 800 ms outlasts the short wait but not 2500 ms, so the write succeeds
            // only if the whole timeout is back in force.
            EXPECT_EQ(Write(c.meetsShortHold, costs.get(), "5"), ERROR_SUCCESS);
        }
        EXPECT_EQ(Read(costs.get(), "WE"), (Stored{REG_SZ, "5"}));
    }
}

TEST_F(Registry, ValueWrittenByOneProcessIsReadByAnother) {
    {
        // The handle is closed but the hive stays open here: the child has to see the value as
        // soon as it is committed and not just after this process lets go of the file.
        Key costs = Create(kCosts);
        ASSERT_EQ(Put(costs.get(), "WE", "1.5"), ERROR_SUCCESS);
    }
    QString out;
    ASSERT_EQ(lt::test::Run(ChildProgram(), {"get", kCosts, "we"}, &out), 0);
    EXPECT_EQ(out, "1.5");

    ASSERT_EQ(lt::test::Run(ChildProgram(),
                            {"put", "Software\\VB and VBA Program Settings\\Linetick\\Options",
                             "First", "1"}),
              0);
    // The child made the Options key as well as the value. This process finds both over the
    // connection it already has, without opening the hive afresh.
    EXPECT_EQ(ReadAt("Software\\VB and VBA Program Settings\\Linetick\\Options", "First"), "1");
}

TEST_F(Registry, TwoCopiesSavingAtOnceLoseNothing) {
    Key stress = Create("Software\\Stress");  // the hive exists before both start
    QProcess a, b;
    a.start(ChildProgram(), {"stress", "A", "1000"});
    b.start(ChildProgram(), {"stress", "B", "1000"});
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
    // The starting signal: both children poll for this file. Written once both are running, it
    // makes their saves overlap; otherwise the first might be done before the second begins.
    WriteBytes(lt::test::ConfigHome() + "/go", "");
    ASSERT_TRUE(a.waitForFinished(100000));
    ASSERT_TRUE(b.waitForFinished(100000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < 1000; ++i) {
            const std::string name = prefix + std::to_string(i);
            // Stops at the first lost value, since one loss is enough and a thousand messages
            // would bury it.
            ASSERT_EQ(Read(stress.get(), name.c_str()), (Stored{REG_SZ, "value " + name})) << name;
        }
    }
    // Each raised the counter 200 times, reading and writing inside one transaction.
    EXPECT_EQ(Read(stress.get(), "Counter"), (Stored{REG_SZ, "400"}));
}

// ---- a damaged hive ----

struct Damage {
    // One way to spoil a hive: make receives the bytes of a good one and returns what is to stand
    // in its place. It may ignore what it gets.
    const char* label;
    std::string (*make)(const std::string& goodHive);
};

std::string RandomBytes(const std::string&) {
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string bytes(8192, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}
std::string NotADatabase(const std::string&) {
    return "this is not a database\n";
}
// The header and the first pages are intact, so the file looks like a database until its missing
// pages are noticed.
std::string Truncated(const std::string& good) {
    return good.substr(0, good.size() / 2);
}
std::string HeaderWithoutBody(const std::string& good) {
    // An SQLite file header is 100 bytes long. It survives whole here, but the page it belongs to
    // does not.
    return good.substr(0, 100);
}
std::string AnotherProgramsDatabase(const std::string&) {
    // A sound database without the hive's tables, so a check for corruption alone would let it
    // through. It is built beside the hive's folder and not in it, where the test counts files.
    const std::string path = lt::test::ConfigHome() + "/foreign.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return FileBytes(path);
}

class DamagedHive : public Registry, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedHive, IsKeptAsideAndReplacedByAFreshOne) {
    // A hive of several pages, so that half of it is a broken file.
    {
        // 200 values of 100 bytes are 20,000 bytes of data, more than a few pages.
        Key costs = Create(kCosts);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(Put(costs.get(), ("v" + std::to_string(i)).c_str(), std::string(100, 'x')),
                      ERROR_SUCCESS);
    }
    lt::CloseHive();
    const fs::path hive = lt::test::HiveFile();
    // Closing has to fold the write-ahead log into the main file. Otherwise the bytes taken below
    // would be incomplete, and a log left behind could be applied to the damaged file.
    ASSERT_FALSE(fs::exists(hive.string() + "-wal"));
    const std::string damaged = GetParam().make(FileBytes(hive));
    WriteBytes(hive, damaged);

    testing::internal::CaptureStderr();
    Key run;
    // The caller notices nothing of the damage: the open succeeds on the fresh hive, and the
    // message goes to standard error.
    const LONG status = Open(kRun, &run);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, ERROR_SUCCESS);

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(hive.parent_path()))
        if (entry.path().filename().string().starts_with("registry.db.damaged-"))
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    // Compared with == and not EXPECT_EQ, which would print both files in full on a failure.
    EXPECT_TRUE(FileBytes(aside[0]) == damaged) << "the damaged file was changed";
    // Exactly one line of message, which names the file set aside so that the user can find the
    // old data.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(aside[0].string()), std::string::npos) << err;

    // The fresh hive is a new one: the standard key, none of the old values.
    EXPECT_TRUE(ValueNames(run.get()).empty());
    // None of the 200 old values is carried over, not even from a half that could still be read.
    EXPECT_EQ(ReadAt(kCosts, "v1"), std::nullopt);
    EXPECT_EQ(ModeOf(hive), 0600u);
    Key costs = Create(kCosts);
    EXPECT_EQ(Put(costs.get(), "WE", "1"), ERROR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedHive,
    testing::Values(Damage{"RandomBytes", RandomBytes}, Damage{"NotADatabase", NotADatabase},
                    Damage{"Truncated", Truncated}, Damage{"HeaderWithoutBody", HeaderWithoutBody},
                    Damage{"AnotherProgramsDatabase", AnotherProgramsDatabase}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Registry, EmptyFileIsAFreshHiveNotDamage) {
    lt::CloseHive();
    // No hive has been opened yet in this test, so the folder is made by hand, with access for the
    // owner alone.
    fs::create_directories(fs::path(lt::test::HiveFile()).parent_path());
    fs::permissions(fs::path(lt::test::HiveFile()).parent_path(), fs::perms::owner_all);
    WriteBytes(lt::test::HiveFile(), "");
    Key run;
    // SQLite takes a file of no bytes for a new database. The hive does the same and still adds
    // the standard Run key.
    EXPECT_EQ(Open(kRun, &run), ERROR_SUCCESS);
    for (const auto& entry : fs::directory_iterator(fs::path(lt::test::HiveFile()).parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("registry.db.damaged-"));
}

// ---- a read-only hive ----

// Root passes every permission check; the test drops that power for a while so that
// file modes count as they do for a user.
class WithoutPermissionOverride {
  public:
    WithoutPermissionOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        // Process 0 means the calling thread, so the registry calls have to be made on this same
        // thread to feel the change.
        header_.pid = 0;
        syscall(SYS_capget, &header_, saved_);
        // Version 3 of the interface spreads the capabilities over two 32-bit words. The three
        // dropped here have numbers below 32, so only the first word changes.
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // Only the effective set is reduced. The capabilities stay permitted, which is what lets
        // the destructor raise them again.
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        syscall(SYS_capset, &header_, reduced);
    }
    ~WithoutPermissionOverride() { syscall(SYS_capset, &header_, saved_); }

  private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
};

// The modes the hive file and its folder get before the hive is opened. A folder without write
// permission matters by itself, since SQLite makes its extra files beside the database.
struct ReadOnly {
    const char* label;
    mode_t fileMode;
    mode_t folderMode;
};

class ReadOnlyHive : public Registry, public testing::WithParamInterface<ReadOnly> {};

TEST_P(ReadOnlyHive, ReadsWorkAndWritesAreDenied) {
    {
        Key costs = Create(kCosts);
        ASSERT_EQ(Put(costs.get(), "WE", "1.5"), ERROR_SUCCESS);
        Key run = Create(kRun);
        ASSERT_EQ(Put(run.get(), "Old", "1"), ERROR_SUCCESS);
    }
    // Closed before the modes change and the bytes are read, so the file is complete and no
    // write-ahead file lies beside it.
    lt::CloseHive();
    const fs::path hive = lt::test::HiveFile();
    const fs::path folder = hive.parent_path();
    const std::string before = FileBytes(hive);
    ::chmod(hive.c_str(), GetParam().fileMode);
    ::chmod(folder.c_str(), GetParam().folderMode);
    {
        // Covers just this block, so the full rights are back when the modes are restored below.
        WithoutPermissionOverride asUser;
        Key costs;
        ASSERT_EQ(Open(kCosts, &costs), ERROR_SUCCESS);
        EXPECT_EQ(Read(costs.get(), "WE"), (Stored{REG_SZ, "1.5"}));
        // The whole program keeps working on a hive it cannot write: reads succeed, and a change
        // is reported as denied, not as damage.
        EXPECT_EQ(Put(costs.get(), "WE", "2"), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Put(costs.get(), "New", "2"), ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegDeleteValueA(costs.get(), "WE"), ERROR_ACCESS_DENIED);
        Key made;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, kAccess,
                                  nullptr, made.out(), nullptr),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, kRun), ERROR_ACCESS_DENIED);
        // The denial comes back from the transaction itself, although the body ignores the status
        // of its own save.
        EXPECT_EQ(lt::RegRunInTransaction([&] { Put(costs.get(), "WE", "3"); }),
                  ERROR_ACCESS_DENIED);
        // Saving what is there already is no write, and so no failure.
        EXPECT_EQ(Put(costs.get(), "WE", "1.5"), ERROR_SUCCESS);
        EXPECT_EQ(Read(costs.get(), "WE"), (Stored{REG_SZ, "1.5"}));
        // Closed while the rights are still reduced, so that closing does not get to write with
        // powers an ordinary user lacks.
        lt::CloseHive();
    }
    ::chmod(folder.c_str(), 0700);
    ::chmod(hive.c_str(), 0600);
    // Never replaced, never changed, nothing left beside it.
    EXPECT_TRUE(FileBytes(hive) == before) << "the read-only hive was changed";
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    // Neither write-ahead files nor a copy set aside: a hive that cannot be written is not
    // mistaken for a damaged one.
    EXPECT_EQ(files, std::vector<std::string>{"registry.db"});
    // With the modes restored, the same file opens normally and still holds the first value.
    EXPECT_EQ(ReadAt(kCosts, "WE"), "1.5");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadOnlyHive,
                         testing::Values(ReadOnly{"ReadOnlyFile", 0400, 0700},
                                         ReadOnly{"ReadOnlyFolder", 0600, 0500},
                                         ReadOnly{"Both", 0400, 0500}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- a full disk ----

TEST_F(Registry, FullDiskGivesDiskFullAndLosesNothingCommitted) {
    // The child mounts a tiny private file system over its config folder.
    fs::create_directories(lt::test::ConfigHome());
    // A process of its own, because the mount and the namespace it needs would otherwise affect
    // the tests that follow.
    QProcess child;
    child.start(ChildProgram(), {"diskfull"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string out = child.readAllStandardOutput().toStdString();
    // Exit status 3 means that the child could not mount its file system, which says nothing about
    // the registry. Any other status but 0 is a real failure, explained by what the child printed.
    if (child.exitCode() == 3) GTEST_SKIP() << "needs a private mount namespace: " << out;
    EXPECT_EQ(child.exitCode(), 0) << out << child.readAllStandardError().toStdString();
}

}  // namespace
