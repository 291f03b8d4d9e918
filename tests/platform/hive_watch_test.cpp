// The hive's commit watch, on real files in the hive's folder and with a second program.
#include "platform/hive_watch.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "platform/registry.h"
#include "platform/xdg_paths.h"
#include "tests/support/run_until.h"

namespace {

namespace fs = std::filesystem;

using lt::test::RunUntil;

// Appends, and creates the file if there is none. The temporary stream is closed at the end of the
// statement, so the text has reached the file when this returns.
void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::app) << text;
}

// A second copy of the program committing one value to the hive.
int AnotherCopyCommits() {
    // Waits for the child to end and gives its exit code, or a negative number if it could not
    // start or crashed, so a 0 means the commit is already done.
    return QProcess::execute(QStringLiteral(REGISTRY_CHILD),
                             {"put", "Software\\Watched", "v", "from another copy"});
}

struct WatchCase {
    const char* what;
    std::function<void(const fs::path& hive)> act;
    bool seen;
};

void PrintTo(const WatchCase& c, std::ostream* os) {
    *os << c.what;
}

// The tests written with TEST_F share this fixture and have no parameter, so SetUp must not call
// GetParam.
class HiveWatchTest : public testing::TestWithParam<WatchCase> {
  protected:
    void SetUp() override {
        // A hive as the program leaves it.
        HKEY key = 0;
        // Done before any watch exists, so the commit that makes the hive is not one of the
        // changes a test provokes.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Watched", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        hive = lt::HivePath();
    }

    fs::path hive;
    int changes = 0;
};

TEST_P(HiveWatchTest, SeesWhatChangesTheHive) {
    lt::HiveCommitWatch watch([this] { ++changes; });
    // Without this check the cases that expect no change would pass with a watch that sees
    // nothing.
    ASSERT_TRUE(watch.Watching());
    GetParam().act(hive);
    if (GetParam().seen) {
        // One action may be reported more than once, so any count above zero will do, and the wait
        // can end before its 3 seconds are up.
        EXPECT_TRUE(RunUntil([&] { return changes > 0; }, 3000));
    } else {
        // The condition is never true, so this waits out the whole 200 ms and gives a wrong report
        // time to arrive.
        RunUntil([] { return false; }, 200);
        EXPECT_EQ(changes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HiveWatchTest,
    testing::Values(
        WatchCase{"a_commit_by_another_copy",
                  [](const fs::path&) { ASSERT_EQ(AnotherCopyCommits(), 0); }, true},
        WatchCase{"the_log_written",
                  [](const fs::path& hive) { Write(hive.string() + "-wal", "frames"); }, true},
        WatchCase{"the_hive_restored_by_rename",
                  [](const fs::path& hive) {
                      const fs::path backup = hive.parent_path() / "backup";
                      // The backup is written inside the watched folder under another name. Such a
                      // write is not reported, as the notes case shows, so it is the rename onto
                      // the hive that has to be seen.
                      Write(backup, "an older hive");
                      fs::rename(backup, hive);
                  },
                  true},
        WatchCase{"another_file_in_the_folder",
                  [](const fs::path& hive) { Write(hive.parent_path() / "notes", "x"); }, false},
        WatchCase{"the_hive_only_read",
                  [](const fs::path& hive) {
                      std::ifstream in(hive);
                      std::string text;
                      std::getline(in, text);
                  },
                  false}),
    [](const testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.what); });

TEST_F(HiveWatchTest, KeepsWatchingWhenTheFolderIsMadeAgain) {
    lt::HiveCommitWatch watch([this] { ++changes; });
    fs::remove_all(hive.parent_path());
    EXPECT_TRUE(RunUntil([&] { return changes > 0; }, 3000));  // the hive went
    // The watch does not come back by itself here: Follow is called once while the folder is
    // missing and again after it is made.
    watch.Follow();
    EXPECT_FALSE(watch.Watching());  // nothing to watch until the folder is back

    fs::create_directories(hive.parent_path());
    watch.Follow();
    ASSERT_TRUE(watch.Watching());
    // The removal has already been counted; without the reset the last check would pass at once.
    changes = 0;
    Write(hive, "a fresh hive");
    EXPECT_TRUE(RunUntil([&] { return changes > 0; }, 3000));
}

TEST_F(HiveWatchTest, FollowsTheHiveToAnotherConfigFolder) {
    lt::HiveCommitWatch watch([this] { ++changes; });
    const std::string first = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
    const fs::path second = fs::path(first).parent_path() / "second";
    setenv("XDG_CONFIG_HOME", second.c_str(), 1);
    // The folder has to exist before Follow, which can watch nothing in a missing one.
    fs::create_directories(second / "linetick");
    watch.Follow();
    // HivePath is asked again because the variable has changed; the fixture's hive member still
    // holds the first path.
    Write(lt::HivePath(), "the other hive");
    EXPECT_TRUE(RunUntil([&] { return changes > 0; }, 3000));
    setenv("XDG_CONFIG_HOME", first.c_str(), 1);
}

}  // namespace
