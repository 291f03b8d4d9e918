// Killing the program at random moments loses no committed session, leaves no
// half-written value, and the call history holds exactly the committed sessions.
// LINETICK_KILLS sets how many kills (20 unless set).
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QSet>
#include <algorithm>
#include <random>
#include <vector>

#include "platform/call_history.h"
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
    long long done = 0;                // pence of every session whose close was journalled as done
    std::vector<long long> committed;  // the pence of each session that committed, in order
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
        bool open = false;  // a session add begun and not journalled as done
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("pending ")) {
                pending = line.mid(8).toLongLong();
                open = true;
            }
            if (line == "done") {
                done += pending;
                committed.push_back(pending);
                pending = 0;
                open = false;
            }
        }
        f.close();
        const QString totalText = SettingsStore::Get("Costs", "Total");
        const auto total = lt::Parse(totalText);
        ASSERT_TRUE(total) << "total " << totalText.toStdString();
        if (*total == static_cast<double>(done + pending)) done += pending;
        ASSERT_EQ(*total, static_cast<double>(done)) << "round " << round;

        // The history: a closed call's row for each committed session, with its pence, in
        // the order they closed; one begun when the kill came is there exactly when the
        // total took it.
        std::vector<lt::history::Call> rows;
        ASSERT_EQ(lt::history::CallStore().All(&rows), ERROR_SUCCESS);
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return a.id < b.id; });
        std::vector<long long> added;
        for (const lt::history::Call& r : rows) {
            EXPECT_EQ(r.ending, lt::history::Ending::Closed);
            added.push_back(r.addedPence);
        }
        if (open && added.size() == committed.size() + 1) committed.push_back(pending);
        ASSERT_EQ(added, committed) << "round " << round;
        long long sum = 0;
        for (const long long pence : committed) sum += pence;
        ASSERT_EQ(*total, static_cast<double>(sum)) << "round " << round;
        // Start the next round from what is on disk.
        QFile::remove(journal);
        for (const char* key : {"WE", "WDP", "WDO"})
            EXPECT_TRUE(rates.contains(SettingsStore::Get("Costs", key))) << key;
        for (const char* key : {"ShowCost", "FWC", "AFC", "Percent"})
            EXPECT_TRUE(QSet<QString>({"0", "1"}).contains(SettingsStore::Get("Costs", key)))
                << key;
    }
    EXPECT_GT(done, 0);
    EXPECT_FALSE(committed.empty());
}

}  // namespace
