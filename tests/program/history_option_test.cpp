// linetick --history: a copy running on the same hive shows the call history, and the start
// that asked ends at once, having touched nothing; with none running, the start is the copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <map>

#include "tests/program/program.h"
#include "tests/support/seed.h"
#include "tests/support/test_env.h"

namespace {

using lt::test::Program;

const QString kAsked = QStringLiteral("asked to show the call history");
const QString kListening = QStringLiteral("listening for call-history requests at");
// The watcher's first tick: start-up is over.
const QString kStarted = QStringLiteral("caption: Linetick 1.0");
const QStringList kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

QString Home() {
    return qEnvironmentVariable("HOME");
}

// Every file under folder with its bytes, but the running copy's lock and socket.
std::map<QString, QByteArray> FilesUnder(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(".lock") || path.endsWith(".socket")) continue;
        QFile f(path);
        files[path] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    return files;
}

// $XDG_RUNTIME_DIR for the copies: a private folder of the test's own, or unset, which puts
// the socket beside the hive.
QStringList RuntimeDir(bool set) {
    if (!set) return {"XDG_RUNTIME_DIR"};
    const QString run = Home() + "/run";
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return {"XDG_RUNTIME_DIR=" + run};
}

class HistoryOption : public testing::TestWithParam<bool> {};

TEST_P(HistoryOption, ARunningCopyShowsItAndTheAskingStartTouchesNothing) {
    const QStringList env = RuntimeDir(GetParam());
    lt::test::SeedNormalStart();
    Program first(env);
    ASSERT_TRUE(first.waitForLog(kListening, 15000)) << first.log().toStdString();
    ASSERT_TRUE(first.waitForLog(kStarted, 15000)) << first.log().toStdString();
    lt::test::Sleep(300);
    const QString config = QString::fromStdString(lt::test::ConfigHome());
    const std::map<QString, QByteArray> before = FilesUnder(config);
    ASSERT_TRUE(before.contains(QString::fromStdString(lt::test::HiveFile())));

    // With no display at all: a window of its own, or Qt's start, would end it abnormally.
    Program second(env + kNoDisplay, {"--history"});
    EXPECT_EQ(second.waitForExit(10000), 0) << second.log().toStdString();
    EXPECT_EQ(second.log(), QString()) << "no warning, nothing said";
    EXPECT_TRUE(first.waitForLog(kAsked, 5000)) << first.log().toStdString();
    EXPECT_TRUE(FilesUnder(config) == before) << "the hive or the autostart entry was written";

    Program third(env + kNoDisplay, {"--history"});
    EXPECT_EQ(third.waitForExit(10000), 0) << third.log().toStdString();
    EXPECT_TRUE(lt::test::WaitUntil([&] { return first.countInLog(kAsked) == 2; }, 5000))
        << "every request is heard, each once: " << first.log().toStdString();
    EXPECT_EQ(first.countInLog("may already running"), 0);
    EXPECT_EQ(first.waitForExit(0), -1) << "the running copy ended";
}

TEST(HistoryOptionStoppedCopy, AStartThatGetsNoAnswerSaysSoAndTouchesNothing) {
    const QStringList env = RuntimeDir(true);
    lt::test::SeedNormalStart();
    Program first(env);
    ASSERT_TRUE(first.waitForLog(kStarted, 15000)) << first.log().toStdString();
    ASSERT_TRUE(first.waitForLog(kListening, 15000)) << first.log().toStdString();
    const QString config = QString::fromStdString(lt::test::ConfigHome());
    const std::map<QString, QByteArray> before = FilesUnder(config);
    first.signal(SIGSTOP);

    QProcess second;
    QProcessEnvironment secondEnv = QProcessEnvironment::systemEnvironment();
    secondEnv.insert("XDG_RUNTIME_DIR", Home() + "/run");
    second.setProcessEnvironment(secondEnv);
    second.start(QString::fromStdString(lt::test::BuildDir()) + "/linetick", {"--history"});
    const bool ended = second.waitForFinished(20000);
    first.signal(SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.readAllStandardError(), "linetick: the running copy did not answer.\n");
    EXPECT_TRUE(FilesUnder(config) == before) << "the hive or the autostart entry was written";
    // Going on, the copy finds the request waiting, and shows it.
    EXPECT_TRUE(first.waitForLog(kAsked, 5000)) << first.log().toStdString();
    EXPECT_EQ(first.waitForExit(500), -1)
        << "answering no one ended it: " << first.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(SocketPlace, HistoryOption, testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "InTheRuntimeFolder" : "BesideTheHive");
});

// With no copy running, or only the lock and socket of one that was killed.
class HistoryOptionAlone : public testing::TestWithParam<bool> {};

TEST_P(HistoryOptionAlone, StartsTheProgramAndShowsItOnceStartUpIsDone) {
    const QStringList env = RuntimeDir(true);
    lt::test::SeedNormalStart();
    if (GetParam()) {
        Program killed(env);
        ASSERT_TRUE(killed.waitForLog(kListening, 15000)) << killed.log().toStdString();
        killed.kill();
        ASSERT_EQ(QDir(Home() + "/run").entryList({"*.socket"}, QDir::System).size(), 1)
            << "a killed copy leaves its socket behind";
    }
    Program program(env, {"--history"});
    ASSERT_TRUE(program.waitForLog(kAsked, 15000)) << program.log().toStdString();
    lt::test::Sleep(500);
    const QString log = program.log();
    EXPECT_GE(log.indexOf(kStarted), 0) << log.toStdString();
    EXPECT_LT(log.indexOf(kStarted), log.indexOf(kAsked)) << log.toStdString();
    EXPECT_EQ(log.count(kAsked), 1) << log.toStdString();
    EXPECT_EQ(log.count("may already running"), 0) << log.toStdString();
    EXPECT_EQ(program.waitForExit(0), -1) << "it ended: " << log.toStdString();

    // It is the running copy now: a later start asks it.
    Program later(env + kNoDisplay, {"--history"});
    EXPECT_EQ(later.waitForExit(10000), 0) << later.log().toStdString();
    EXPECT_TRUE(lt::test::WaitUntil([&] { return program.countInLog(kAsked) == 2; }, 5000))
        << program.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Before, HistoryOptionAlone, testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "AKilledCopy" : "NoCopy");
});

// A message box of the start-up waits in an event loop of its own: a request heard there is
// shown only once the start-up is done, not over the box.
TEST(HistoryOptionDuringStartUp, ARequestWhileAStartUpMessageIsOpenWaitsForIt) {
    const QStringList env = RuntimeDir(true);
    lt::test::SeedNormalStart();
    const QString folder = QFileInfo(QString::fromStdString(lt::test::HiveFile())).path();
    ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0777), 0);  // others may write to it
    Program program(env);
    ASSERT_TRUE(program.waitForLog("message box: Linetick cannot keep its settings", 15000))
        << program.log().toStdString();
    ASSERT_TRUE(program.waitForLog(kListening, 5000)) << program.log().toStdString();

    Program asking(env + kNoDisplay, {"--history"});
    EXPECT_EQ(asking.waitForExit(10000), 0) << asking.log().toStdString();
    lt::test::Sleep(500);
    EXPECT_EQ(program.countInLog(kAsked), 0) << program.log().toStdString();
    program.kill();
}

TEST(HistoryOptionTogether, TwoStartsAskingAtOnceMakeOneCopyThatHearsBoth) {
    const QStringList env = RuntimeDir(true);
    lt::test::SeedNormalStart();
    Program a(env, {"--history"});
    Program b(env, {"--history"});
    // Whichever comes second finds the first listening, at once or a moment after it took
    // the lock, and ends.
    const auto both = [&](const QString& text) { return a.countInLog(text) + b.countInLog(text); };
    ASSERT_TRUE(lt::test::WaitUntil([&] { return both(kAsked) == 2; }, 20000))
        << a.log().toStdString() << "\n----\n"
        << b.log().toStdString();
    int aStatus = -1, bStatus = -1;  // each asked until it has ended: Qt tells an end once
    lt::test::WaitUntil(
        [&] {
            if (aStatus == -1) aStatus = a.waitForExit(0);
            if (bStatus == -1) bStatus = b.waitForExit(0);
            return aStatus != -1 || bStatus != -1;
        },
        10000);
    lt::test::Sleep(300);
    if (aStatus == -1) aStatus = a.waitForExit(0);
    if (bStatus == -1) bStatus = b.waitForExit(0);
    const bool aEnded = aStatus == 0, bEnded = bStatus == 0;
    EXPECT_NE(aEnded, bEnded) << "one ends, one runs: " << aStatus << " " << bStatus << "\n"
                              << a.log().toStdString() << "\n----\n"
                              << b.log().toStdString();
    Program& copy = aEnded ? b : a;
    EXPECT_EQ(copy.countInLog(kAsked), 2) << copy.log().toStdString();
    EXPECT_EQ(both("may already running"), 0);
}

TEST(HistoryOptionTwoHives, ARequestReachesOnlyItsOwnHivesCopy) {
    const QStringList env = RuntimeDir(true);
    const QString otherConfig = Home() + "/other-config";
    lt::test::SeedNormalStart();
    const QByteArray ownConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", otherConfig.toUtf8());
    lt::test::SeedNormalStart();
    qputenv("XDG_CONFIG_HOME", ownConfig);

    const QStringList hives[] = {{}, {"XDG_CONFIG_HOME=" + otherConfig}};
    Program own(env + hives[0]);
    Program other(env + hives[1]);
    for (Program* copy : {&own, &other})
        ASSERT_TRUE(copy->waitForLog(kListening, 15000)) << copy->log().toStdString();
    ASSERT_EQ(QDir(Home() + "/run").entryList({"*.socket"}, QDir::System).size(), 2);

    const struct {
        const QStringList& hive;
        int own, other;  // requests each copy has heard after it
    } asks[] = {{hives[0], 1, 0}, {hives[1], 1, 1}, {hives[1], 1, 2}};
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.hive.join(' ').toStdString());
        Program asking(env + ask.hive + kNoDisplay, {"--history"});
        EXPECT_EQ(asking.waitForExit(10000), 0) << asking.log().toStdString();
        EXPECT_TRUE(lt::test::WaitUntil(
            [&] {
                return own.countInLog(kAsked) == ask.own && other.countInLog(kAsked) == ask.other;
            },
            5000))
            << own.log().toStdString() << "\n----\n"
            << other.log().toStdString();
    }
    lt::test::Sleep(300);
    EXPECT_EQ(own.countInLog(kAsked), 1);
    EXPECT_EQ(other.countInLog(kAsked), 2);
}

}  // namespace
