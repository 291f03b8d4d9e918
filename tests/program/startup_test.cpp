// The built program, started as a new user would start it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <filesystem>

#include "settings/reg1.h"
#include "settings/settings_store.h"
#include "tests/program/program.h"
#include "tests/support/test_env.h"

namespace {

using lt::SettingsStore;
using lt::test::Program;

// Starts the built program as a separate process on settings that each test prepares, and watches
// it from outside through its log, its stored settings, its files and its exit. Since the process
// runs on its own, a test first waits for a log line or setting that marks a known point, and then
// checks. Checks that something does not happen are mostly preceded by a short sleep, which gives
// it time to show. Several tests start two copies to see how the instance lock and the "amion"
// marker work together.
const char* const kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST(Startup, FirstRunStoresTheDefaultsAndTheNextStartIsNormal) {
    {
        // The inner block ends this copy before the second one starts, so the two do not overlap.
        Program first;
        // "Usepass" is the last default the first run writes.
        ASSERT_TRUE(lt::test::WaitForSetting("Options", "Usepass", "0", 15000))
            << first.log().toStdString();
        const struct {
            const char *section, *key, *value;
        } defaults[] = {
            {"Options", "First", "0"},    {"Costs", "FWC", "0"},          {"Costs", "AFC", "0"},
            {"Costs", "WE", "1"},         {"Costs", "WDP", "4"},          {"Costs", "WDO", "1.5"},
            {"Colours", "Auto", "0"},     {"Options", "Preload", "1"},    {"Options", "AL", "1"},
            {"Colours", "FC", "0"},       {"Colours", "FBC", "12632256"}, {"Costs", "Total", "0"},
            {"Options", "Override", "0"}, {"Costs", "ShowCost", "1"},     {"Costs", "Percent", "0"},
            {"Costs", "PercentDis", "0"}, {"Options", "Usepass", "0"}};
        // EXPECT lets the loop go on after a mismatch, so one run reports every wrong default by
        // section and key. Values are compared as text, so "1.5" has to be stored exactly so.
        for (const auto& d : defaults)
            EXPECT_EQ(SettingsStore::Get(d.section, d.key), d.value) << d.section << "/" << d.key;
        // The first run must leave these two values absent. IsNothing tells a missing value from
        // one that is stored.
        EXPECT_TRUE(Reg1::IsNothing(
            Reg1::FetchValue(HKEY_CURRENT_USER, SettingsStore::SectionKey("Options"), "amion")));
        EXPECT_TRUE(Reg1::IsNothing(
            Reg1::FetchValue(HKEY_CURRENT_USER, SettingsStore::SectionKey("Options"), "gocode")));
        // The stored command must hold the resolved path in double quotes. canonical follows
        // symbolic links and throws if the program has not been built.
        const std::string program = std::filesystem::canonical(lt::test::BuildDir() + "/linetick");
        EXPECT_EQ(Reg1::FetchValue(HKEY_CURRENT_USER, kRun, "Linetick"),
                  Reg1::Value("\"" + program + "\""));
        // Written once the defaults are committed, so a moment after them.
        const QString autostart =
            QString::fromStdString(lt::test::ConfigHome()) + "/autostart/Linetick.desktop";
        // Polls every 10 ms for at most 5000 ms, and the check after the loop turns a timeout into
        // a failure.
        for (int waited = 0; !QFile::exists(autostart) && waited < 5000; waited += 10)
            lt::test::Sleep(10);
        EXPECT_TRUE(QFile::exists(autostart));
    }
    // Killed half-way through its first run: the next start is a normal one.
    Program second;
    // The first run stored "0" here, so "1" can only come from the second start.
    EXPECT_TRUE(lt::test::WaitForSetting("Options", "First", "1", 15000))
        << second.log().toStdString();
    lt::test::Sleep(300);
    EXPECT_TRUE(Reg1::IsNothing(
        Reg1::FetchValue(HKEY_CURRENT_USER, SettingsStore::SectionKey("Options"), "amion")));
}

// Matched as a substring of the log, so the wording has to stay exactly as the program writes it.
const QString kWarning =
    "Linetick1.0 may already running, you may now have 2 or more copies running!";

TEST(Startup, RunningInstanceMarkerWarnsOnce) {
    // The marker is already 1 before either copy starts, so the first copy meets it too and must
    // still stay silent.
    lt::test::SeedNormalStart({{lt::keys::kAmion, "1"}});
    Program first;  // the copy that is running
    // Waiting for the lock fixes the roles: without it the second copy could take the lock first,
    // and the wrong one would warn.
    ASSERT_TRUE(first.waitForLog("holding the instance lock", 15000)) << first.log().toStdString();
    Program program;
    ASSERT_TRUE(program.waitForLog(kWarning, 15000)) << program.log().toStdString();
    lt::test::Sleep(1000);
    // With the prefix, this counts boxes shown, not other mentions of the same text.
    EXPECT_EQ(program.countInLog("message box: " + kWarning), 1);
    EXPECT_EQ(first.countInLog(kWarning), 0) << first.log().toStdString();
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "1");
}

TEST(Startup, AfterAKilledCopyTheNextStartDoesNotWarn) {
    lt::test::SeedNormalStart();
    {
        Program killed;
        // The kill has to come after the marker is stored, or nothing would be left behind for the
        // next start to find.
        ASSERT_TRUE(lt::test::WaitForSetting("Options", "amion", "1", 15000))
            << killed.log().toStdString();
        killed.kill();  // SIGKILL: no shutdown steps, the lock file stays behind
    }
    Program next;
    ASSERT_TRUE(next.waitForLog("ended without its shutdown steps", 15000))
        << next.log().toStdString();
    // The watcher's first tick: start-up is over.
    ASSERT_TRUE(next.waitForLog("caption: Linetick 1.0", 15000)) << next.log().toStdString();
    // Checked only after the first tick, when a warning during start-up would already be in the
    // log.
    EXPECT_EQ(next.countInLog("may already running"), 0) << next.log().toStdString();
    EXPECT_EQ(next.countInLog("holding the instance lock"), 1) << next.log().toStdString();
    EXPECT_EQ(SettingsStore::Get("Options", "amion"), "1");
}

TEST(Startup, TwoCopiesStartedTogetherSeeEachOther) {
    // Nothing is awaited between the two starts, so either copy may win the lock. The checks
    // therefore add up both logs: one holder gives 1 + 0 or 0 + 1, and two holders would give 2.
    lt::test::SeedNormalStart();
    Program a;
    Program b;
    // One of them stops at its warning; the other one's watcher ticks.
    const auto both = [&](const QString& text) { return a.countInLog(text) + b.countInLog(text); };
    ASSERT_TRUE(lt::test::WaitUntil(
        [&] { return both("caption: Linetick 1.0") >= 1 && both("message box:") >= 1; }, 15000))
        << a.log().toStdString() << "\n----\n"
        << b.log().toStdString();
    // The wait above is content with one or more, so this pause lets a second warning appear
    // before the exact counts.
    lt::test::Sleep(500);
    // Exactly one holds the lock, and the other one warns, once.
    EXPECT_EQ(both("holding the instance lock"), 1);
    EXPECT_EQ(both("message box: " + kWarning), 1) << a.log().toStdString() << "\n----\n"
                                                   << b.log().toStdString();
}

TEST(Startup, NormalStartMarksTheRunningCopy) {
    lt::test::SeedNormalStart();
    Program program;
    EXPECT_TRUE(lt::test::WaitForSetting("Options", "amion", "1", 15000))
        << lt::SettingsStore::Get("Options", "amion").toStdString() << "\n"
        << program.log().toStdString();
    EXPECT_EQ(program.countInLog("may already running"), 0);
}

TEST(Startup, ToleratesValuesEditedByHand) {
    // Each value is bad in its own way: letters for a number, a negative number, and a leading
    // blank.
    lt::test::SeedNormalStart({{lt::keys::kWDP, "abc"},
                               {lt::keys::kTotal, "x"},
                               {lt::keys::kFC, "-5"},
                               {lt::keys::kUsepass, " 1"}});
    Program program;
    EXPECT_TRUE(lt::test::WaitForSetting("Options", "amion", "1", 15000));
    lt::test::Sleep(1500);
    // A timeout of 0 asks for the state at this moment, and -1 means still running.
    EXPECT_EQ(program.waitForExit(0), -1) << "the program ended: " << program.log().toStdString();
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty array, which cannot equal the 8192 bytes of junk, so
// the comparison still fails.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Startup, ADamagedHiveIsKeptAsideAndTheProgramRuns) {
    const QString folder = QString::fromStdString(lt::test::ConfigHome()) + "/linetick";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray junk(8192, '\0');
    // A fixed pattern, the same in every run: it starts 0, 138, 25, so the file lacks the header
    // text of an SQLite database. The product stays below 65 million and fits an int.
    for (int i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919) % 251);
    {
        // The block closes the file, so the junk is written out before the program starts.
        QFile f(folder + "/registry.db");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    Program program;
    // A fresh hive takes its place: the start is a first run, with its notice. (The test
    // reads the hive only afterwards, so that the program is the one that finds the damage.)
    ASSERT_TRUE(program.waitForLog("first window shown", 15000)) << program.log().toStdString();
    EXPECT_EQ(program.waitForExit(1000), -1) << "the program ended";
    EXPECT_TRUE(lt::test::WaitForSetting("Options", "Usepass", "0", 15000));
    const QStringList aside = QDir(folder).entryList({"registry.db.damaged-*"}, QDir::Files);
    // This must be an ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(aside.size(), 1) << program.log().toStdString();
    EXPECT_EQ(ReadAll(folder + "/" + aside.front()), junk);  // never written over
    // The log has to name the file set aside, so that its owner can find it.
    EXPECT_TRUE(program.log().contains(aside.front())) << program.log().toStdString();
}

TEST(Startup, AHiveHeldByAnotherProgramDoesNotStopIt) {
    lt::test::SeedNormalStart();
    // BEGIN IMMEDIATE takes SQLite's write lock at once, and isolation_level=None stops Python
    // from managing transactions itself. The lock lasts until the script ends, about 12 seconds
    // later.
    QProcess holder;  // holds the write lock for a while, as a stuck second copy would
    holder.start("python3", {"-c",
                             "import sqlite3, sys, time\n"
                             "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                             "db.execute('BEGIN IMMEDIATE')\n"
                             "print('locked', flush=True)\n"
                             "time.sleep(12)\n",
                             QString::fromStdString(lt::test::HiveFile())});
    // The script prints only after it has the lock, so its first output proves that the program
    // will start against a held hive.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    Program program;
    ASSERT_TRUE(program.waitForLog("held by another program", 30000))
        << program.log().toStdString();
    EXPECT_EQ(program.waitForExit(1000), -1) << "the program ended";
    // Waits out the holder, so the last check covers the program after the lock is released as
    // well as during it.
    holder.waitForFinished(20000);
    EXPECT_EQ(program.waitForExit(0), -1) << "the program ended";
}

}  // namespace
