// One live copy per hive holds the lock; copies on other hives never meet.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Holder = lt::InstanceLock::Holder;

// Points $XDG_RUNTIME_DIR somewhere for one test, or unsets it.
class RuntimeDir {
  public:
    // The old value is copied before it is changed. A null pointer unsets the variable while ""
    // sets it to an empty string, and the tests use both.
    explicit RuntimeDir(const char* value) {
        if (const char* v = std::getenv("XDG_RUNTIME_DIR")) saved_ = v;
        if (value)
            setenv("XDG_RUNTIME_DIR", value, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    ~RuntimeDir() {
        if (saved_)
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

  private:
    // Empty when the variable was not set at all, so the destructor can tell that from a variable
    // set to an empty string.
    std::optional<std::string> saved_;
};

class InstanceLockTest : public testing::Test {
  protected:
    // Only builds a path and creates nothing: "a" gives a/linetick/registry.db below the scratch
    // folder.
    std::string Hive(const char* name) const {
        return (scratch.path() + '/' + name + "/linetick/registry.db").toStdString();
    }
    QTemporaryDir scratch;
    QTemporaryDir runtime;
};

TEST_F(InstanceLockTest, ALiveHolderKeepsEveryOtherCopyOutUntilItLetsGo) {
    // The temporary byte array lives only to the end of this statement, which is enough because
    // setenv copies the value.
    const RuntimeDir env(runtime.path().toUtf8().constData());
    const QString path = lt::InstanceLock::PathFor(Hive("a"));
    // Held by pointer so that the test can destroy it midway and look at what is left behind.
    auto first = std::make_unique<lt::InstanceLock>(path);
    EXPECT_EQ(first->WhoHolds(), Holder::ThisCopy);
    EXPECT_EQ(lt::InstanceLock::Current(), first.get());
    {
        // Both objects are in one process, yet the second counts as another copy: the lock belongs
        // to the object, not to the process. That lets these tests do without a child program.
        const lt::InstanceLock second(path);
        EXPECT_EQ(second.WhoHolds(), Holder::AnotherCopy);
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(lt::InstanceLock::Current(), first.get()) << "the first one made stays it";
    }
    // Letting go does not need the object to be destroyed; the path is free for the third lock
    // while the first object still exists.
    first->Release();
    EXPECT_FALSE(first->Held());
    {
        const lt::InstanceLock third(path);
        EXPECT_EQ(third.WhoHolds(), Holder::ThisCopy);
    }
    first.reset();
    EXPECT_EQ(lt::InstanceLock::Current(), nullptr);
    EXPECT_FALSE(QFile::exists(path)) << "no lock file left after a clean end";
}

TEST_F(InstanceLockTest, ACopyLeftOutTakesTheLockOnceTheHolderHasEnded) {
    const RuntimeDir env(runtime.path().toUtf8().constData());
    const QString path = lt::InstanceLock::PathFor(Hive("a"));
    lt::InstanceLock first(path);
    lt::InstanceLock second(path);
    ASSERT_EQ(second.WhoHolds(), Holder::AnotherCopy);
    // A refused attempt must leave the state as it was, so the holder is asked again afterwards.
    EXPECT_FALSE(second.TryTakeOver()) << "the first copy still holds it";
    EXPECT_EQ(second.WhoHolds(), Holder::AnotherCopy);
    first.Release();
    EXPECT_TRUE(second.TryTakeOver());
    EXPECT_TRUE(second.Held());
    EXPECT_FALSE(first.TryTakeOver()) << "a copy that let go stays out";
}

TEST_F(InstanceLockTest, TheHolderHearsOfATakeOverAndOfLettingGoWhileItStillHolds) {
    const RuntimeDir env(runtime.path().toUtf8().constData());
    const QString path = lt::InstanceLock::PathFor(Hive("a"));
    lt::InstanceLock first(path);
    lt::InstanceLock second(path);
    std::vector<std::pair<bool, Holder>> heard;  // what it was told, and who held it then
    // The callback asks by making a further lock on the same path. AnotherCopy as the answer means
    // that second has the lock at that moment, both when it is told of the gain and when it is
    // told of the loss, so the loss is announced before the lock is given up.
    second.OnHoldChange(
        [&](bool held) { heard.emplace_back(held, lt::InstanceLock(path).WhoHolds()); });
    EXPECT_FALSE(second.TryTakeOver());
    first.Release();
    EXPECT_TRUE(second.TryTakeOver());
    EXPECT_TRUE(second.TryTakeOver()) << "held already: nothing to tell";
    second.Release();
    second.Release();
    // Five calls on second give two entries: the refused attempt, the attempt while already
    // holding and the second Release add none.
    const std::vector<std::pair<bool, Holder>> want = {{true, Holder::AnotherCopy},
                                                       {false, Holder::AnotherCopy}};
    EXPECT_EQ(heard, want);
}

TEST_F(InstanceLockTest, CopiesOnOtherHivesNeverMeet) {
    const RuntimeDir env(runtime.path().toUtf8().constData());
    // Both locks are alive at the same time, so each has to be held while the other is.
    const lt::InstanceLock a(lt::InstanceLock::PathFor(Hive("a")));
    const lt::InstanceLock b(lt::InstanceLock::PathFor(Hive("b")));
    EXPECT_EQ(a.WhoHolds(), Holder::ThisCopy);
    EXPECT_EQ(b.WhoHolds(), Holder::ThisCopy);
    EXPECT_NE(a.Path(), b.Path());
}

TEST_F(InstanceLockTest, OneHiveHasOneLockHoweverItsPathIsSpelled) {
    // The folder is made first so that the link leads to something real and can be resolved. The
    // hive file itself is not there, so the paths must come out equal without it.
    ASSERT_TRUE(QDir().mkpath(scratch.path() + "/a/linetick"));
    ASSERT_TRUE(QFile::link(scratch.path() + "/a", scratch.path() + "/link"));
    const RuntimeDir env(runtime.path().toUtf8().constData());
    const QString plain = lt::InstanceLock::PathFor(Hive("a"));
    const std::string root = scratch.path().toStdString();
    for (const std::string& other :
         {root + "//a/linetick/registry.db", root + "/a/./linetick/registry.db", Hive("link")})
        EXPECT_EQ(lt::InstanceLock::PathFor(other), plain) << other;
}

TEST_F(InstanceLockTest, LivesInTheRuntimeFolderElseBesideTheHive) {
    const std::string hive = Hive("a");
    const QString hiveFolder = scratch.path() + "/a/linetick";
    // Kept in a variable of its own because the table below stores only a pointer into it.
    const std::string runtimePath = runtime.path().toStdString();
    const struct {
        const char* runtimeDir;  // nullptr: unset
        QString folder;
    } cases[] = {
        {runtimePath.c_str(), runtime.path()}, {nullptr, hiveFolder},           {"", hiveFolder},
        {"relative/run", hiveFolder},          {"/no/such/folder", hiveFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtimeDir ? c.runtimeDir : "(unset)");
        // Declared before the lock, so the lock is destroyed first and the variable is put back
        // after it, in time for the next case.
        const RuntimeDir env(c.runtimeDir);
        const QString path = lt::InstanceLock::PathFor(hive);
        EXPECT_EQ(QFileInfo(path).absolutePath(), c.folder);
        // Beside a hive that is not there yet (a first start), its folder is made.
        const lt::InstanceLock lock(path);
        EXPECT_EQ(lock.WhoHolds(), Holder::ThisCopy);
    }
}

TEST_F(InstanceLockTest, NoPlaceForALockMeansNothingIsKnown) {
    // With the variable unset the lock has to go beside the hive, the place this test makes
    // impossible. A plain file in the path stops even root from making a folder there, which
    // permissions would not.
    const RuntimeDir env(nullptr);
    QFile file(scratch.path() + "/plain-file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The hive's folder would be below a plain file.
    const lt::InstanceLock lock(lt::InstanceLock::PathFor(
        (scratch.path() + "/plain-file/linetick/registry.db").toStdString()));
    // Unknown is kept apart from AnotherCopy: Held is false for both, so a caller that needs the
    // difference has to ask WhoHolds.
    EXPECT_EQ(lock.WhoHolds(), Holder::Unknown);
    EXPECT_FALSE(lock.Held());
}

}  // namespace
