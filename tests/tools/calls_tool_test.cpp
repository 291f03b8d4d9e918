// linetick-calls: this month's calls and their totals, a month of its own, CSV, JSON and
// the summary; a hive it cannot read is one line and status 1, and no hive is changed.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/call_history.h"
#include "platform/hive.h"
#include "settings/history_settings.h"
#include "settings/settings_store.h"
#include "tests/support/test_env.h"
#include "tools/calls_commands.h"

namespace {

namespace fs = std::filesystem;
using lt::history::Call;
using lt::history::Ending;

constexpr std::int64_t kNow = 1798027200;  // 2026-12-23 12:00:00 UTC

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// In-process, as the tool's main runs it, at kNow in UTC.
Result Calls(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Result r;
    r.status = lt::callstool::Run(args, lt::test::HiveFile(), kNow, 0, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The built program.
Result Tool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(LINETICK_CALLS), args);
    p.waitForFinished(30000);
    // A crash becomes -1, so it cannot pass for the status 1 of an orderly refusal. Unlike Calls,
    // this run is not given kNow, so the tests that use it check nothing that depends on today's
    // date.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

std::string FileBytes(const fs::path& path) {
    // Binary and whole, so that two results can be compared byte for byte to show that a hive was
    // left alone.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Seconds and minutes are passed separately and must agree by the caller's care: 75 seconds go
// with 1.25 minutes.
Call Closed(std::int64_t start, std::int64_t seconds, double minutes, double cost) {
    Call c;
    c.ending = Ending::Closed;
    c.startUtc = start;
    c.endUtc = start + seconds;
    c.seconds = seconds;
    c.minutes = minutes;
    c.callType = "WeekDay-Peak";
    c.rate = "4";
    c.cost = cost;
    // The cast drops a fraction of a penny; the costs used in these tests are whole, so a cost of
    // 5 adds 5.
    c.addedPence = static_cast<std::int64_t>(cost);
    return c;
}

class CallsTool : public testing::Test {
  protected:
    // Fills the hive with five records in three calendar months: one in November 2025, three in
    // December 2026 and one in January 2027. Seen from kNow these are a month outside the last
    // twelve, the current month and a month still to come.
    CallsTool() {
        lt::SettingsStore::Save(lt::keys::kTotal, "0");
        Call ended = Closed(1797850800, 90, 1.5, 6);  // 2026-12-21 11:00
        // This call costs 6 pence but adds none, so the listing has to count it and still keep it
        // out of the sum.
        ended.ending = Ending::ProgramEnded;
        ended.addedPence = 0;
        Call cleared;
        cleared.ending = Ending::Clear;
        cleared.startUtc = cleared.endUtc = 1797930000;  // 2026-12-22 09:00
        cleared.clearedPence = 120;
        // Recorded out of time order, the oldest last, so the oldest-first output expected below
        // cannot come from the order of recording.
        for (Call c : {Closed(1797847200, 75, 1.25, 5),               // 2026-12-21 10:00
                       ended, cleared, Closed(1799136000, 60, 1, 4),  // 2027-01-05 08:00
                       Closed(1762761600, 30, 0.5, 2)})               // 2025-11-10 08:00
            EXPECT_EQ(lt::history::CallStore().Record(&c), ERROR_SUCCESS);
        // Closed before a test starts, since the tests read, overwrite and remove the file itself
        // and run another process on it.
        lt::CloseHive();
    }
    ~CallsTool() override { lt::CloseHive(); }
};

// Of the five records only the three of December appear. Both calls count as calls, but the sum is
// 5 pence, not 11, because the one ended with the program added nothing; the clearing is counted
// apart from the calls.
TEST_F(CallsTool, WithoutOptionsItListsThisMonthsCallsAndTheirTotals) {
    const Result r = Calls({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Calls of 2026-12, from 2026-12-01 to 2026-12-31 (billing day 1)\n"
              "Date        Start     Duration  Call type            Pence  Added\n"
              "2026-12-21  10:00:00   0:01:15  WeekDay-Peak             5  5\n"
              "2026-12-21  11:00:00   0:01:30  WeekDay-Peak             6  not added (program "
              "ended)\n"
              "2026-12-22  09:00:00            CLEAR                       cleared 120 p\n"
              "2 calls, 5 p (0.05 pounds) added to the bill; 1 call not added (6 p); 1 clearing\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CallsTool, AMonthAndEveryCallAsCsvAndJson) {
    // CSV rows end in a carriage return and a newline, the header too, while a JSON record ends in
    // a plain newline.
    const std::string header =
        "ending,start,end,seconds,minutes,call_type,rate,discount_percent,cost_pence,added_pence,"
        "by_hand,cleared_pence\r\n";
    const std::string january =
        "closed,2027-01-05T08:00:00+00:00,2027-01-05T08:01:00+00:00,60,1,WeekDay-Peak,4,,4,4,"
        "false,\r\n";
    // The first two cases swap the options and expect the same text, so their order does not
    // matter. A month without calls still gives the CSV header. The CLEAR row leaves its eight
    // middle fields empty, so that 120 lands in the twelfth column, cleared_pence.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--month", "2027-01", "--csv"}, header + january},
        {{"--csv", "--month", "2027-01"}, header + january},
        {{"--month", "2027-02", "--csv"}, header},
        {{"--month", "2027-01", "--json"},
         "{\"ending\":\"closed\",\"start\":\"2027-01-05T08:00:00+00:00\",\"end\":\"2027-01-05T08:"
         "01:00+00:00\",\"seconds\":60,\"minutes\":1,\"call_type\":\"WeekDay-Peak\",\"rate\":\"4\","
         "\"discount_percent\":null,\"cost_pence\":4,\"added_pence\":4,\"by_hand\":false,"
         "\"cleared_pence\":null}\n"},
        {{"--month", "2026-12", "--csv"},
         header +
             "closed,2026-12-21T10:00:00+00:00,2026-12-21T10:01:15+00:00,75,1.25,WeekDay-Peak,4,,5,"
             "5,false,\r\n"
             "program ended,2026-12-21T11:00:00+00:00,2026-12-21T11:01:30+00:00,90,1.5,"
             "WeekDay-Peak,4,,6,0,false,\r\n"
             "CLEAR,2026-12-22T09:00:00+00:00,2026-12-22T09:00:00+00:00,,,,,,,,,120\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result r = Calls(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }

    // Every call, oldest first, a row each.
    const Result all = Calls({"--all", "--csv"});
    EXPECT_EQ(all.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(all.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The header and the five records. Stops here when the number is wrong, since lines[5] would
    // not exist.
    ASSERT_EQ(lines.size(), 6u) << all.out;
    EXPECT_TRUE(lines[1].starts_with("closed,2025-11-10T08:00:00")) << lines[1];
    EXPECT_TRUE(lines[5].starts_with("closed,2027-01-05T08:00:00")) << lines[5];
    const Result json = Calls({"--all", "--json"});
    // JSON has no header line, so the same five records make five lines.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 5);
}

TEST_F(CallsTool, TheSummaryHasALineForEachOfTheLastTwelveMonths) {
    const Result r = Calls({"--summary"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One heading and twelve months, January to December 2026; months without calls get a row of
    // zeros.
    ASSERT_EQ(lines.size(), 13u) << r.out;
    EXPECT_EQ(lines[0], "Month     Calls     Pence     Pounds  Not added");
    EXPECT_EQ(lines[1], "2026-01       0         0       0.00          0");
    // November 2025 is thirteen months back, January 2027 is still to come.
    EXPECT_EQ(lines[12], "2026-12       2         5       0.05          1");
    EXPECT_EQ(r.out.find("2025-11"), std::string::npos);
}

TEST_F(CallsTool, TheBillingDayOfTheHiveShiftsTheMonths) {
    // Day 22 lies between the two calls of 21 December and the clearing of the 22nd, so the
    // month's border now parts records that shared a month before.
    lt::HistorySettings::Save(lt::history_keys::kBillingDay, "22");
    lt::CloseHive();
    // On 23 December the month began on the 22nd: the clearing, and the January call.
    const Result r = Calls({"--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The header and two rows. The calls of 21 December belong to the month before, while the
    // January call is in, though later than kNow: the month runs to 21 January.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    EXPECT_NE(r.out.find("\r\nCLEAR,2026-12-22T09:00:00"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\nclosed,2027-01-05T08:00:00"), std::string::npos) << r.out;
    const Result listed = Calls({});
    EXPECT_TRUE(listed.out.starts_with(
        "Calls of 2026-12, from 2026-12-22 to 2027-01-21 (billing day 22)\n"))
        << listed.out;
}

// ---- what it cannot read ----

struct Unreadable {
    const char* name;
    void (*make)(const fs::path& hive);  // nullptr: no hive at all
    const char* says;                    // in the one line
};

void Garbage(const fs::path& hive) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string bytes(8192, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << bytes;
}

void HalfAHive(const fs::path& hive) {
    // Read in full before the next line truncates the same file.
    const std::string good = FileBytes(hive);
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << good.substr(0, good.size() / 2);
}

// Goes to the file through SQLite itself, past the program's own store, so that a test can make
// layouts the store would not write. A missing file is created by the open.
void Sql(const fs::path& hive, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(hive.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Runs the built program three ways on each kind of unreadable hive. Each run must print nothing
// to standard output and one line of error that names the hive's path, and leave the folder as it
// was.
TEST_F(CallsTool, AHiveItCannotReadIsOneLineAndStatusOneAndIsLeftAsItWas) {
    const Unreadable cases[] = {
        {"missing", [](const fs::path& hive) { fs::remove(hive); }, "no hive at"},
        {"empty", [](const fs::path& hive) { std::ofstream(hive, std::ios::trunc); }, "is empty"},
        {"random bytes", Garbage, "is damaged"},
        {"half a hive", HalfAHive, "is damaged"},
        {"another program's database",
         [](const fs::path& hive) {
             // Without the old file SQLite starts a new database, which is sound but holds only
             // the table t.
             fs::remove(hive);
             Sql(hive, "CREATE TABLE t(x); INSERT INTO t VALUES(1);");
         },
         "is not a Linetick hive"},
        {"a newer layout", [](const fs::path& hive) { Sql(hive, "PRAGMA user_version=3"); },
         "was written by a newer Linetick"},
    };
    const fs::path hive = lt::test::HiveFile();
    // The sound hive as the fixture left it, the starting point of every case.
    const std::string good = FileBytes(hive);
    for (const Unreadable& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew because the case before may have cut, replaced or removed the file.
        std::ofstream(hive, std::ios::binary | std::ios::trunc) << good;
        c.make(hive);
        const bool exists = fs::exists(hive);
        // Taken after the damage is done and before the first run, so it shows what the tool
        // found, not the sound hive.
        const std::string before = exists ? FileBytes(hive) : "";
        for (const QStringList& args :
             {QStringList{}, QStringList{"--csv"}, QStringList{"--summary"}}) {
            const Result r = Tool(args);
            EXPECT_EQ(r.status, 1) << args.join(' ').toStdString();
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(r.err.starts_with("linetick-calls: ")) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(hive.string()), std::string::npos) << r.err;
        }
        // Compared after all three runs, so a change made by any of them is noticed.
        EXPECT_EQ(fs::exists(hive), exists) << "a missing hive is never made";
        if (exists) {
            EXPECT_TRUE(FileBytes(hive) == before) << "the hive was changed";
        }
        // Nor is the unreadable hive set aside under another name: the folder gets no
        // registry.db.damaged- file.
        for (const auto& entry : fs::directory_iterator(hive.parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with("registry.db.damaged-"));
    }
}

TEST_F(CallsTool, OptionsItDoesNotUnderstandAreOneLineAndStatusOne) {
    // An unknown option, a missing argument, a thirteenth month, a month that is not of the form
    // year-month, three pairs that exclude each other or repeat, and a word that is no option.
    // "--summary" also refuses "--csv".
    const std::vector<std::string> cases[] = {
        {"--bogus"},
        {"--month"},
        {"--month", "2026-13"},
        {"--month", "26"},
        {"--csv", "--json"},
        {"--all", "--month", "2026-12"},
        {"--summary", "--csv"},
        {"--month", "2026-12", "--month", "2026-11"},
        {"list"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Result r = Calls(args);
        EXPECT_EQ(r.status, 1);
        // Refused before anything is listed, so a script reading the output gets no half answer.
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("linetick-calls: ")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Uses the built program and compares the file on disk, first for a hive of the present layout and
// then for one of layout 1, which has no calls table.
TEST_F(CallsTool, ItOnlyReadsAndAHiveOfTheFirstLayoutStaysAsItIs) {
    const fs::path hive = lt::test::HiveFile();
    const std::string before = FileBytes(hive);
    for (const QStringList& args :
         {QStringList{}, QStringList{"--all", "--json"}, QStringList{"--summary"}})
        EXPECT_EQ(Tool(args).status, 0);
    EXPECT_TRUE(FileBytes(hive) == before) << "the hive was changed";

    // As an older Linetick left it: no calls yet, and it is not brought up.
    Sql(hive, "DROP TABLE calls; PRAGMA user_version=1");
    // Taken after the change made by Sql, so the comparison covers just what the tool does.
    const std::string firstLayout = FileBytes(hive);
    const Result r = Tool({"--all", "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A missing calls table is read as no calls: the header alone, with status 0.
    EXPECT_EQ(r.out,
              "ending,start,end,seconds,minutes,call_type,rate,discount_percent,cost_pence,"
              "added_pence,by_hand,cleared_pence\r\n");
    EXPECT_TRUE(FileBytes(hive) == firstLayout) << "the hive was brought up";
}

TEST_F(CallsTool, HelpAndVersion) {
    const Result help = Tool({"--help"});
    EXPECT_EQ(help.status, 0);
    // Compared with the function that makes the text, so a new wording needs no change here.
    EXPECT_EQ(help.out, lt::callstool::Usage());
    EXPECT_EQ(Tool({"-h"}).out, lt::callstool::Usage());
    const Result version = Tool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "linetick-calls " LINETICK_VERSION "\n");
}

}  // namespace
