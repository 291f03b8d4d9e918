// The hive's file against what others may do to it: a shared folder, links in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/hive.h"
#include "platform/registry.h"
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
        if (existed) EXPECT_EQ(fs::file_size(*untouched), 0u) << "written through " << *untouched;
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
                                ::chown(fs::path(lt::test::HiveFile()).parent_path().c_str(),
                                        kNobody, kNobody);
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

}  // namespace
