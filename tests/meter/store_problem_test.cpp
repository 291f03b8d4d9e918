// Start-up on a store that cannot be used: the user is told once, in the program's box.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "meter/main_window.h"
#include "platform/hive.h"
#include "platform/hive_layout.h"
#include "settings/settings_store.h"
#include "tests/support/seed.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each case of StoreProblem spoils the hive's path in one way, then starts Form1, fires its timer
// three times and compares the collected messages with one exact text. UsableStore makes the same
// start on a store that works, first without a seeded hive and then with one, and expects no such
// message. The paths all derive from lt::test::HiveFile(), and a case must do its damage while the
// hive is closed, so that the form is the first to open it.
fs::path Folder() {
    return fs::path(lt::test::HiveFile()).parent_path();
}

// The hive's folder as the program makes it, whatever the umask.
void MakeFolder() {
    fs::create_directories(Folder());
    // Replaces the mode instead of adding to it, so the folder ends at exactly 0700 and the case's
    // own fault is what gets reported.
    fs::permissions(Folder(), fs::perms::owner_all);
}

// The hive made by a normal run, then given a layout newer than this program knows.
void NewerLayout() {
    lt::test::SeedNormalStart();
    // The program's connection is dropped here so that its next use has to open the file again and
    // meet the changed version.
    lt::CloseHive();
    sqlite3* db = nullptr;
    sqlite3_open(lt::test::HiveFile().c_str(), &db);
    const std::string newer = "PRAGMA user_version=" + std::to_string(lt::hive::kLayoutVersion + 1);
    sqlite3_exec(db, newer.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct Unusable {
    const char* label;
    // Giving a folder away with chown takes root, so such a case is skipped for other users.
    bool needsRoot;
    std::function<void()> make;
    // The words expected between the brackets of the message, compared exactly.
    const char* reason;
};

void PrintTo(const Unusable& u, std::ostream* os) {
    *os << u.label;
}

class StoreProblem : public lt::test::UiFixture, public testing::WithParamInterface<Unusable> {
  protected:
    ~StoreProblem() override { lt::CloseHive(); }
};

TEST_P(StoreProblem, IsToldOnceAtStartUp) {
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    GetParam().make();
    lt::CloseHive();

    Form1& f = owner.Get<Form1>();
    // No line is ever up, so the ticks do not depend on the machine's own network.
    f.connectionCheck = [] { return false; };
    // More than one tick, so that a message repeated on each would show.
    for (int tick = 0; tick < 3; ++tick) f.Timer2.Fire();
    ProcessEvents();

    const QString told = QStringLiteral(
                             "Linetick cannot keep its settings in %1 (%2). Calls will not be "
                             "added to the bill!")
                             .arg(QString::fromStdString(lt::test::HiveFile()),
                                  QString::fromUtf8(GetParam().reason));
    // Comparing the filtered list with a list of one checks the wording and the count together.
    EXPECT_EQ(messages.filter("cannot keep its settings"), QStringList{told})
        << messages.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StoreProblem,
    testing::Values(Unusable{"AnotherUsersFolder", true,
                             [] {
                                 MakeFolder();
                                 ASSERT_EQ(::chown(Folder().c_str(), 65534, 65534), 0);
                             },
                             "its folder belongs to another user"},
                    Unusable{"DanglingHiveLink", false,
                             [] {
                                 MakeFolder();
                                 // Nothing creates gone.db, so a test for existence that follows
                                 // the link would report no hive at all.
                                 fs::create_symlink(lt::test::ConfigHome() + "/gone.db",
                                                    lt::test::HiveFile());
                             },
                             "it is a symbolic link"},
                    Unusable{"AFileWhereTheFolderGoes", false,
                             [] {
                                 fs::create_directories(lt::test::ConfigHome());
                                 // The temporary stream closes at once and leaves a regular file
                                 // where the path needs a folder; the reason is the system's text
                                 // for ENOTDIR.
                                 std::ofstream(Folder()) << "not a folder";
                             },
                             "Not a directory"},
                    Unusable{"AHiveOfANewerLayout", false, NewerLayout,
                             "it was made by a newer version of Linetick"}),
    [](const auto& info) { return std::string(info.param.label); });

class UsableStore : public lt::test::UiFixture {};

TEST_F(UsableStore, SaysNothingOfTheStore) {
    for (const bool seeded : {false, true}) {
        SCOPED_TRACE(seeded ? "a normal start" : "a first start");
        if (seeded) lt::test::SeedNormalStart();
        owner.Get<Form1>();
        ProcessEvents();
        EXPECT_TRUE(messages.filter("cannot keep its settings").isEmpty())
            << messages.join('\n').toStdString();
        owner.UnloadAll();
    }
}

}  // namespace
