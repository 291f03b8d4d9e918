// Settings store figures: the median time of a Get and of a Save, how many hive
// commits 1,000 saves of an unchanged value make (the dialogs' timers save on every
// tick, so that must be none), and the session add with its call's row.
#include <sqlite3.h>
#include <stdlib.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/call_history.h"
#include "platform/hive.h"
#include "platform/registry.h"
#include "platform/xdg_paths.h"
#include "settings/settings_store.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double MedianMicroseconds(int runs, F&& f) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f(i);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<std::size_t>(runs / 2)];
}

// A second connection to the hive: its data_version moves whenever another commits.
class CommitWatch {
  public:
    CommitWatch() { sqlite3_open_v2(lt::HivePath().c_str(), &db_, SQLITE_OPEN_READONLY, nullptr); }
    ~CommitWatch() { sqlite3_close_v2(db_); }
    CommitWatch(const CommitWatch&) = delete;
    CommitWatch& operator=(const CommitWatch&) = delete;
    std::int64_t Version() {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &stmt, nullptr);
        std::int64_t v = -1;
        if (sqlite3_step(stmt) == SQLITE_ROW) v = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return v;
    }

  private:
    sqlite3* db_ = nullptr;
};

// A call as the watcher closes it, ending at second i after the first.
lt::history::Call ClosedCall(std::int64_t i) {
    lt::history::Call c;
    c.startUtc = 1797847200 + i * 600;
    c.endUtc = c.startUtc + 75;
    c.seconds = 75;
    c.minutes = 1.25;
    c.callType = "WeekDay-Peak";
    c.rate = "4";
    c.cost = 5;
    c.addedPence = 5;
    return c;
}

}  // namespace

int main() {
    // A hive of its own, never the user's.
    char folder[] = "/tmp/bench_store-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    setenv("HOME", folder, 1);
    setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);

    for (const char* key : {"WE", "WDP", "WDO", "Total", "ShowCost", "Percent"})
        lt::SettingsStore::Save("Costs", key, "1");

    const double get =
        MedianMicroseconds(2000, [](int) { lt::SettingsStore::Get("Costs", "WDP"); });
    lt::bench::Report("store_get_median", get, "us", "<=", 100);

    const double saveChanged = MedianMicroseconds(
        300, [](int i) { lt::SettingsStore::Save("Costs", "Total", QString::number(i)); });
    lt::bench::Report("store_save_changed_median", saveChanged, "us", "<=", 20000,
                      "one durable commit each");

    lt::SettingsStore::Save("Costs", "WE", "1.5");
    CommitWatch watch;
    int commits = 0;
    std::int64_t version = watch.Version();
    const double saveSame =
        MedianMicroseconds(1000, [&](int) { lt::SettingsStore::Save("Costs", "WE", "1.5"); });
    // Counted again save by save, so that each commit is seen.
    for (int i = 0; i < 1000; ++i) {
        lt::SettingsStore::Save("Costs", "WE", "1.5");
        const std::int64_t now = watch.Version();
        if (now != version) ++commits;
        version = now;
    }
    if (watch.Version() != version) ++commits;
    lt::bench::Report("store_save_unchanged_median", saveSame, "us", "<=", 100);
    lt::bench::Report("hive_commits_for_1000_unchanged_saves", commits, "commits", "<=", 0);

    // The session add as the watcher makes it: the total read and written and the call's
    // row added, in one transaction, with a long history kept already.
    constexpr int kKept = 100000;
    lt::RegRunInTransaction([] {
        for (int i = 0; i < kKept; ++i) {
            lt::history::Call c = ClosedCall(i);
            lt::history::CallStore().Record(&c);
        }
    });
    const double sessionAdd = MedianMicroseconds(300, [](int i) {
        lt::SettingsStore::Transaction([i] {
            const QString total = lt::SettingsStore::Get("Costs", "Total");
            lt::SettingsStore::Save("Costs", "Total", QString::number(total.toLongLong() + 5));
            lt::history::Call c = ClosedCall(kKept + i);
            lt::history::CallStore().Record(&c);
        });
    });
    lt::bench::Report("session_add_with_history_row_median", sessionAdd, "us", "<=", 20000,
                      "one durable commit of the total and the call, 100000 calls kept");

    lt::CloseHive();
    std::filesystem::remove_all(folder);
    return 0;
}
