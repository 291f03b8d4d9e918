// Killing the program at random moments loses no committed session and leaves no
// half-written value. LINETICK_KILLS sets how many kills (20 unless set).
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QSet>
#include <random>

#include "settings/number_text.h"
#include "settings/settings_store.h"
#include "tests/program/program.h"
#include "tests/support/test_env.h"

namespace {

using lt::SettingsStore;

TEST(Kill, CommittedSessionsSurviveAndNoValueIsHalfWritten) {
    const int kills = qEnvironmentVariableIntValue("LINETICK_KILLS") > 0
                          ? qEnvironmentVariableIntValue("LINETICK_KILLS")
                          : 20;
    lt::test::SeedNormalStart(
        {{lt::keys::kWE, "60"}, {lt::keys::kWDP, "60"}, {lt::keys::kWDO, "60"}});
    const QString journal = QString::fromStdString(lt::test::ConfigHome()) + "/journal";
    std::mt19937 random(12345);
    const QSet<QString> rates{"0", "1", "1.5", "3", "4", "60"};
    long long done = 0;  // pence of every session whose close was journalled as done
    for (int round = 0; round < kills; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(QString::fromStdString(lt::test::BuildDir()) + "/tests/program/stress_child",
                    {journal});
        ASSERT_TRUE(child.waitForStarted());
        lt::test::Sleep(300 + static_cast<int>(random() % 700));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished();

        // Replay the journal: sessions done must be in the total; a pending one may be.
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        long long pending = 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("pending ")) pending = line.mid(8).toLongLong();
            if (line == "done") {
                done += pending;
                pending = 0;
            }
        }
        f.close();
        const QString totalText = SettingsStore::Get("Costs", "Total");
        const auto total = lt::Parse(totalText);
        ASSERT_TRUE(total) << "total " << totalText.toStdString();
        if (*total == static_cast<double>(done + pending)) done += pending;
        ASSERT_EQ(*total, static_cast<double>(done)) << "round " << round;
        // Start the next round from what is on disk.
        QFile::remove(journal);
        for (const char* key : {"WE", "WDP", "WDO"})
            EXPECT_TRUE(rates.contains(SettingsStore::Get("Costs", key))) << key;
        for (const char* key : {"ShowCost", "FWC", "AFC", "Percent"})
            EXPECT_TRUE(QSet<QString>({"0", "1"}).contains(SettingsStore::Get("Costs", key)))
                << key;
    }
    EXPECT_GT(done, 0);
}

}  // namespace
