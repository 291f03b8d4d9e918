// The program as a user's install puts it: it finds the charts module installed with it,
// and without the module its call history still opens, saying so where the charts go.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/program/program.h"
#include "tests/support/seed.h"
#include "tests/support/test_env.h"

namespace {

using lt::test::Program;

// Said once start-up is done, as the window asked for on the command line opens.
const QString kAsked = QStringLiteral("asked to show the call history");

TEST(InstalledProgram, LoadsTheChartsInstalledWithItAndOpensTheHistoryWithout) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.start(LINETICK_CMAKE, {"--install", QString::fromStdString(lt::test::BuildDir()),
                                   "--prefix", prefix.path()});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString program = prefix.path() + "/bin/linetick";
    const QString module =
        QDir(prefix.path()).canonicalPath() + "/" LINETICK_MODULE_DIR "/linetick-charts.so";
    ASSERT_TRUE(QFile::exists(module)) << module.toStdString();
    lt::test::SeedNormalStart();
    {
        Program installed(program, {}, {"--history"});
        ASSERT_TRUE(installed.waitForLog(kAsked, 15000)) << installed.log().toStdString();
        EXPECT_TRUE(installed.waitForLog("charts module loaded from " + module, 5000))
            << installed.log().toStdString();
    }
    ASSERT_TRUE(QFile::remove(module));
    Program broken(program, {}, {"--history"});
    ASSERT_TRUE(broken.waitForLog(kAsked, 15000)) << broken.log().toStdString();
    EXPECT_TRUE(broken.waitForLog("cannot load the charts", 5000)) << broken.log().toStdString();
    lt::test::Sleep(300);
    EXPECT_EQ(broken.waitForExit(0), -1) << "it ended: " << broken.log().toStdString();
}

}  // namespace
