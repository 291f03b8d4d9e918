// The hive's file against what others may do to it: a shared folder, links in its place,
// a backup restored over it or the file removed while the program runs.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/hive.h"
#include "platform/registry.h"
#include "tests/support/seed.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr uid_t kNobody = 65534;

class HiveFile : public testing::Test {
  protected:
    void TearDown() override { lt::CloseHive(); }

    static fs::path Folder() { return fs::path(lt::test::HiveFile()).parent_path(); }

    static LONG OpenRun() {
        HKEY key = 0;
        const LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_ALL_ACCESS, &key);
        RegCloseKey(key);
        return status;
    }
};

struct Hostile {
    const char* label;
    bool needsRoot;
    // Makes the folder or the file as someone else left it; gives the file that must
    // stay as it is, if any.
    std::function<std::optional<fs::path>()> make;
    const char* reason;  // nullptr: the hive is used
};

void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.label;
}

class HostileFile : public HiveFile, public testing::WithParamInterface<Hostile> {};

TEST_P(HostileFile, IsNeverUsedAndNothingIsWrittenThrough) {
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    fs::create_directories(Folder());
    ::chmod(Folder().c_str(), 0700);
    const std::optional<fs::path> untouched = GetParam().make();
    const bool existed = untouched && fs::exists(*untouched);

    const auto problem = lt::HiveProblem();
    if (GetParam().reason == nullptr) {
        EXPECT_EQ(problem, std::nullopt) << problem->reason;
        EXPECT_EQ(OpenRun(), ERROR_SUCCESS);
        return;
    }
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->path, lt::test::HiveFile());
    EXPECT_EQ(problem->reason, GetParam().reason);
    EXPECT_EQ(OpenRun(), ERROR_ACCESS_DENIED);
    if (untouched) {
        // As it was: an empty file stays empty, a missing one stays missing.
        EXPECT_EQ(fs::exists(*untouched), existed) << *untouched;
        if (existed) {
            EXPECT_EQ(fs::file_size(*untouched), 0u) << "written through " << *untouched;
        }
    }
    // Nothing of the hive's was made in a folder that is not the user's own.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(lt::test::HiveFile() + suffix)))
            << suffix;
}

std::optional<fs::path> FolderMode(mode_t mode) {
    ::chmod(fs::path(lt::test::HiveFile()).parent_path().c_str(), mode);
    return std::nullopt;
}

std::optional<fs::path> LinkTo(const fs::path& target) {
    fs::create_symlink(target, lt::test::HiveFile());
    return target;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileFile,
    testing::Values(Hostile{"FolderWritableByItsGroup", false, [] { return FolderMode(0770); },
                            "other users may write to its folder"},
                    Hostile{"FolderWritableByOthers", false, [] { return FolderMode(0707); },
                            "other users may write to its folder"},
                    Hostile{"FolderReadableByOthers", false, [] { return FolderMode(0755); },
                            nullptr},
                    Hostile{"FolderOfAnotherUser", true,
                            [] {
                                EXPECT_EQ(
                                    ::chown(fs::path(lt::test::HiveFile()).parent_path().c_str(),
                                            kNobody, kNobody),
                                    0);
                                return std::nullopt;
                            },
                            "its folder belongs to another user"},
                    Hostile{"LinkToAnEmptyFile", false,
                            [] {
                                const fs::path target = lt::test::ConfigHome() + "/elsewhere.db";
                                std::ofstream{target};
                                return LinkTo(target);
                            },
                            "it is a symbolic link"},
                    Hostile{"DanglingLink", false,
                            [] { return LinkTo(lt::test::ConfigHome() + "/nowhere.db"); },
                            "it is a symbolic link"},
                    Hostile{"AFolderInItsPlace", false,
                            [] {
                                fs::create_directory(lt::test::HiveFile());
                                return std::nullopt;
                            },
                            "it is not a file"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- a hive replaced or removed under the running program ----

constexpr const char* kCosts = "Software\\VB and VBA Program Settings\\Linetick\\Costs";

// A save as the program makes one: the key made or found, then the value set.
LONG Save(const char* name, const std::string& text) {
    HKEY key = 0;
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, kCosts, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr);
    if (status == ERROR_SUCCESS)
        status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                static_cast<DWORD>(text.size()));
    RegCloseKey(key);
    return status;
}

std::optional<std::string> Load(HKEY key, const char* name) {
    char text[64];
    DWORD size = sizeof text;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::string(text, size);
}

// A session added to the total as the meter adds it: read and written in one transaction.
LONG AddToTotal(int pence) {
    LONG inner = ERROR_SUCCESS;
    const LONG status = lt::RegRunInTransaction([&] {
        HKEY key = 0;
        inner = RegCreateKeyExA(HKEY_CURRENT_USER, kCosts, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr);
        const std::string total =
            std::to_string(std::stoi(Load(key, "Total").value_or("0")) + pence);
        if (inner == ERROR_SUCCESS) inner = Save("Total", total);
        RegCloseKey(key);
    });
    return status != ERROR_SUCCESS ? status : inner;
}

// The value as another process finds it, opening the hive afresh; nothing when it
// finds none (or cannot open the hive).
std::optional<std::string> ReadElsewhere(const char* name) {
    QString out;
    if (lt::test::Run(QStringLiteral(REGISTRY_CHILD), {"get", kCosts, name}, &out) != 0)
        return std::nullopt;
    return out.toStdString();
}

// A backup of the hive as it stands, made as sqlite3's .backup would.
void Backup(const fs::path& to) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(lt::test::HiveFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    const std::string sql = "VACUUM INTO '" + to.string() + "'";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(db);
}

struct Replacement {
    const char* label;
    void (*replace)(const fs::path& backup);
    const char* totalAfter;  // once a session of 5 p has been added
};

void PrintTo(const Replacement& r, std::ostream* os) {
    *os << r.label;
}

void RestoreByRename(const fs::path& backup) {
    fs::rename(backup, lt::test::HiveFile());
}
void RemoveTheFile(const fs::path&) {
    fs::remove(lt::test::HiveFile());
}
void RemoveItWithItsLog(const fs::path&) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(lt::test::HiveFile() + suffix);
}

class Replaced : public HiveFile, public testing::WithParamInterface<Replacement> {};

TEST_P(Replaced, LaterWritesGoToTheFileNowAtThePath) {
    ASSERT_EQ(Save("Total", "100"), ERROR_SUCCESS);
    const fs::path backup = lt::test::ConfigHome() + "/registry-backup.db";
    Backup(backup);
    // Written after the backup, and still in the write-ahead log when it is restored.
    ASSERT_EQ(Save("Total", "150"), ERROR_SUCCESS);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(Save(("Old" + std::to_string(i)).c_str(), std::string(100, 'x')), ERROR_SUCCESS);
    HKEY before = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kCosts, 0, KEY_ALL_ACCESS, &before), ERROR_SUCCESS);

    GetParam().replace(backup);
    // Another program opening the hive now never gets the old file's log replayed over
    // the one at the path.
    EXPECT_EQ(ReadElsewhere("Old0"), std::nullopt);
    EXPECT_NE(ReadElsewhere("Total"), "150");

    EXPECT_EQ(AddToTotal(5), ERROR_SUCCESS);
    ASSERT_EQ(Save("After", "1"), ERROR_SUCCESS);
    // A handle of the old file ends with it.
    EXPECT_EQ(RegSetValueExA(before, "Late", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 1),
              ERROR_INVALID_HANDLE);
    RegCloseKey(before);

    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "after the program let it go" : "while the program has it open");
        EXPECT_EQ(ReadElsewhere("Total"), GetParam().totalAfter);
        EXPECT_EQ(ReadElsewhere("After"), "1");
        EXPECT_EQ(ReadElsewhere("Old0"), std::nullopt);
        EXPECT_EQ(ReadElsewhere("Old199"), std::nullopt);
        lt::CloseHive();
    }
    EXPECT_EQ(OpenRun(), ERROR_SUCCESS);  // a hive as a first opening makes it
}

INSTANTIATE_TEST_SUITE_P(Kinds, Replaced,
                         testing::Values(Replacement{"RestoredByRename", RestoreByRename, "105"},
                                         Replacement{"Removed", RemoveTheFile, "5"},
                                         Replacement{"RemovedWithItsLog", RemoveItWithItsLog, "5"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A second running copy, driven a line at a time.
class Copy {
  public:
    Copy() {
        child_.start(QStringLiteral(REGISTRY_CHILD), {"serve"});
        child_.waitForStarted(10000);
    }
    ~Copy() {
        child_.closeWriteChannel();
        child_.waitForFinished(10000);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;
    std::string Ask(const std::string& line) {
        child_.write(QByteArray::fromStdString(line + "\n"));
        if (!child_.waitForReadyRead(30000)) return "no answer";
        return child_.readLine().trimmed().toStdString();
    }
    std::string Put(const char* name, const char* text) {
        return Ask(std::string("put\t") + kCosts + "\t" + name + "\t" + text);
    }
    std::string Get(const char* name) { return Ask(std::string("get\t") + kCosts + "\t" + name); }

  private:
    QProcess child_;
};

TEST_F(HiveFile, TwoCopiesFollowARestoreAndKeepEachOthersWrites) {
    ASSERT_EQ(Save("Total", "100"), ERROR_SUCCESS);
    const fs::path backup = lt::test::ConfigHome() + "/registry-backup.db";
    Backup(backup);
    ASSERT_EQ(Save("Total", "150"), ERROR_SUCCESS);
    Copy other;
    ASSERT_EQ(other.Put("Theirs0", "0"), "ok");  // both have the old file open

    RestoreByRename(backup);
    // The other copy notices first and goes on in the file at the path; this one follows
    // into the same file and must not empty the log the other one now writes.
    ASSERT_EQ(other.Put("Theirs1", "1"), "ok");
    ASSERT_EQ(Save("Mine", "1"), ERROR_SUCCESS);
    ASSERT_EQ(other.Put("Theirs2", "2"), "ok");
    ASSERT_EQ(AddToTotal(5), ERROR_SUCCESS);
    EXPECT_EQ(other.Get("Mine"), "value 1");
    EXPECT_EQ(other.Get("Total"), "value 105");

    lt::CloseHive();
    EXPECT_EQ(ReadElsewhere("Total"), "105");
    EXPECT_EQ(ReadElsewhere("Theirs1"), "1");
    EXPECT_EQ(ReadElsewhere("Theirs2"), "2");
    EXPECT_EQ(ReadElsewhere("Mine"), "1");
    EXPECT_EQ(ReadElsewhere("Theirs0"), std::nullopt);  // written to the old file only
}

}  // namespace
