// The "Call History" window: the month it shows and the rows of that month only, with
// billing days and across a year end; the cells, totals and charts of a month with a
// clearing and a call the program ended; the billing day and budget boxes; the export
// through the save dialog; and a call added while the window is open.
#include "shell/call_history.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

#include "history/billing_month.h"
#include "history/call_export.h"
#include "platform/call_history.h"
#include "platform/clock.h"
#include "platform/hive.h"
#include "platform/xdg_paths.h"
#include "settings/history_settings.h"
#include "shell/call_chart.h"
#include "tests/support/call_rows.h"
#include "tests/support/hive_faults.h"
#include "tests/support/run_until.h"
#include "tests/support/ui_fixture.h"
#include "tests/support/zone_setting.h"

namespace {

using lt::history::Call;
using lt::history::Ending;
using lt::history::LocalSeconds;
using lt::history::Month;
using lt::test::Clearing;
namespace history_keys = lt::history_keys;

// A call of the history, ending at a moment of London's winter time (UTC itself).
Call MadeCall(const char* callType, std::int64_t end, std::int64_t seconds, double cost,
              Ending ending = Ending::Closed) {
    Call c;
    c.ending = ending;
    c.endUtc = end;
    // The end is what the caller gives and the start is worked out from it: an end at 00:10 with
    // 1200 seconds starts at 23:50 the day before.
    c.startUtc = end - seconds;
    c.seconds = seconds;
    c.minutes = static_cast<double>(seconds) / 60;
    c.callType = callType;
    // A fixed text. The cost comes from the caller and is not worked out from this rate.
    c.rate = "4";
    c.cost = cost;
    // The fraction of a penny is dropped, so a cost of 62.5 adds 62. A call with another ending
    // keeps its cost but adds nothing.
    c.addedPence = ending == Ending::Closed ? static_cast<std::int64_t>(cost) : 0;
    return c;
}

class CallHistoryTest : public lt::test::UiFixture {
  protected:
    // The zone is a member, so it is set before this body runs and turns the date into seconds.
    // Its rule has summer time from the last Sunday of March to the last Sunday of October, so the
    // winter dates used here equal UTC. Today is noon on 10 January 2027.
    CallHistoryTest() : zone_("GMT0BST,M3.5.0/1,M10.5.0") { Today(LocalSeconds(2027, 1, 10, 12)); }
    ~CallHistoryTest() override {
        // The windows go first, while the hive they read from is still open.
        owner.UnloadAll();
        lt::CloseHive();
    }

    void Today(std::int64_t utc) { clock = lt::LocalAt(static_cast<std::time_t>(utc)); }

    // Takes the calls by value because the store wants a pointer to a call it may change. A failed
    // ASSERT leaves only this helper, so the test itself goes on with fewer rows.
    static void Record(std::vector<Call> calls) {
        for (Call& c : calls) ASSERT_EQ(lt::history::CallStore().Record(&c), ERROR_SUCCESS);
    }

    // The window belongs to the owner; the reference is good only until the window is unloaded.
    CallHistory& Open() { return owner.Open<CallHistory>(); }

    // The call types of the rows shown, a clearing as "CLEAR".
    static std::vector<std::string> Shown(const CallHistory& w) {
        // Read from the table's model, so this is what the window shows and not merely what the
        // store holds.
        std::vector<std::string> types;
        for (int row = 0; row < w.model.rowCount(); ++row)
            types.push_back(
                w.model.index(row, lt::CallTableModel::kCallType).data().toString().toStdString());
        return types;
    }

    static QString Cell(const CallHistory& w, int row, int column) {
        return w.model.index(row, column).data().toString();
    }

  private:
    lt::test::ZoneSetting zone_;
};

// Calls at the edges of the months of billing days 1 and 15, named by their call types.
std::vector<Call> EdgeCalls() {
    // In order of their ends, with pairs one second apart around midnight on 15 December.
    // ExportTest picks the January calls by position, as entries 2 to 4, so a call added or moved
    // here changes what it expects.
    return {
        MadeCall("dec-14-last-second", LocalSeconds(2026, 12, 14, 23, 59, 59), 60, 1),
        MadeCall("dec-15-first-second", LocalSeconds(2026, 12, 15), 60, 2),
        // From 23:50 on New Year's Eve to ten past midnight: a call of the year it ended in.
        MadeCall("new-year-span", LocalSeconds(2027, 1, 1, 0, 10), 1200, 3),
        MadeCall("jan-14-noon", LocalSeconds(2027, 1, 14, 12), 60, 4),
        MadeCall("jan-15-first-second", LocalSeconds(2027, 1, 15), 60, 5),
        MadeCall("feb-01", LocalSeconds(2027, 2, 1, 9), 60, 6),
    };
}

struct Step {
    int by;  // -1: "Previous", +1: "Next"
    Month month;
    // The text expected in the window's month label, also used to name the step in a failure.
    const char* name;
    std::vector<std::string> rows;
};

struct NavigationCase {
    const char* why;
    int billingDay;
    std::vector<Step> steps;  // the first, with by 0, is the month the window opens on
};

// A month is named after the one it begins in. With billing day 15, 10 January 2027 falls in the
// month from 15 December to 14 January, so the window opens on 2026-12. The year-end call started
// in December but ended in January, and with calendar months only January shows it.
TEST_F(CallHistoryTest, EachMonthShowsTheCallsThatEndedInItAcrossTheYearEnd) {
    const NavigationCase cases[] = {
        {"calendar months, back across the year end and on again",
         1,
         {{0,
           {2027, 1},
           "2027-01, from 2027-01-01 to 2027-01-31",
           {"new-year-span", "jan-14-noon", "jan-15-first-second"}},
          {-1,
           {2026, 12},
           "2026-12, from 2026-12-01 to 2026-12-31",
           {"dec-14-last-second", "dec-15-first-second"}},
          {-1, {2026, 11}, "2026-11, from 2026-11-01 to 2026-11-30", {}},
          {+1,
           {2026, 12},
           "2026-12, from 2026-12-01 to 2026-12-31",
           {"dec-14-last-second", "dec-15-first-second"}},
          {+1,
           {2027, 1},
           "2027-01, from 2027-01-01 to 2027-01-31",
           {"new-year-span", "jan-14-noon", "jan-15-first-second"}},
          {+1, {2027, 2}, "2027-02, from 2027-02-01 to 2027-02-28", {"feb-01"}}}},
        {"billing day 15: the 10th of January lies in the month that began in December",
         15,
         {{0,
           {2026, 12},
           "2026-12, from 2026-12-15 to 2027-01-14",
           {"dec-15-first-second", "new-year-span", "jan-14-noon"}},
          {-1, {2026, 11}, "2026-11, from 2026-11-15 to 2026-12-14", {"dec-14-last-second"}},
          {+1,
           {2026, 12},
           "2026-12, from 2026-12-15 to 2027-01-14",
           {"dec-15-first-second", "new-year-span", "jan-14-noon"}},
          {+1,
           {2027, 1},
           "2027-01, from 2027-01-15 to 2027-02-14",
           {"jan-15-first-second", "feb-01"}}}},
    };
    // Stored once for both cases: the same rows are grouped anew by the billing day alone.
    Record(EdgeCalls());
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Saved before the window opens, so that opening has to pick it up; the box is checked for
        // it next.
        lt::HistorySettings::Save(history_keys::kBillingDay, QString::number(c.billingDay));
        CallHistory& w = Open();
        EXPECT_EQ(w.billingDay->value(), c.billingDay);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.name);
            // The first step has by 0 and clicks neither button, so it checks the month the window
            // opens on.
            if (s.by < 0) w.previousMonth->click();
            if (s.by > 0) w.nextMonth->click();
            EXPECT_EQ(w.ShownMonth(), s.month);
            EXPECT_EQ(w.monthName->text(), s.name);
            EXPECT_EQ(Shown(w), s.rows);
        }
        // Without this the next case would not start from a newly opened window, on the month that
        // holds today.
        owner.Unload<CallHistory>();
        ProcessEvents();
    }
}

// January adds 5 + 62 + 10 = 77 pence. The call the program ended is listed with its 8 p but left
// out of that sum, the clearing takes nothing off, and the call that ended in the last second of
// December appears only in the chart of months.
TEST_F(CallHistoryTest, AMonthsRowsTotalsAndChartsCountOnlyTheCallsAddedToTheTotal) {
    Record({
        MadeCall("WeekDay-Peak", LocalSeconds(2027, 1, 4, 10, 1, 15), 75, 5),
        MadeCall("WeekDay-Off-Peak", LocalSeconds(2027, 1, 4, 20), 3725, 62.5),
        Clearing(LocalSeconds(2027, 1, 5, 8), 67),
        MadeCall("WeekEnd", LocalSeconds(2027, 1, 9, 11), 600, 10),
        MadeCall("WeekDay-Peak", LocalSeconds(2027, 1, 10, 11, 30), 125, 8.4, Ending::ProgramEnded),
        MadeCall("WeekEnd", LocalSeconds(2026, 12, 31, 23, 59, 59), 60, 100),  // December's
    });
    CallHistory& w = Open();

    // The second column is the start, worked back from the end: 20:00:00 less 1:02:05 is 18:57:55.
    // The cost keeps its fraction as 62.5, while the pounds and the added pence show 62. A
    // clearing has no length, rate of its own or cost to show, only the sum it cleared.
    const std::vector<std::vector<const char*>> expected{
        {"2027-01-04", "10:00:00", "0:01:15", "WeekDay-Peak", "5", "£0.05", "5 p"},
        {"2027-01-04", "18:57:55", "1:02:05", "WeekDay-Off-Peak", "62.5", "£0.62", "62 p"},
        {"2027-01-05", "08:00:00", "", "CLEAR", "", "", "cleared 67 p"},
        {"2027-01-09", "10:50:00", "0:10:00", "WeekEnd", "10", "£0.10", "10 p"},
        {"2027-01-10", "11:27:55", "0:02:05", "WeekDay-Peak", "8.4", "£0.08",
         "not added (program ended)"},
    };
    // An ASSERT, because the loops below index the expected rows by the model's row number.
    ASSERT_EQ(w.model.rowCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < w.model.rowCount(); ++row)
        for (int column = 0; column < lt::CallTableModel::kColumnCount; ++column)
            EXPECT_EQ(Cell(w, row, column), QString::fromUtf8(expected[row][column]))
                << "row " << row << ", column " << column;

    // The call that was never added reads apart from the rest, and says why.
    const QModelIndex ended = w.model.index(4, lt::CallTableModel::kCallType);
    EXPECT_TRUE(ended.data(Qt::FontRole).value<QFont>().italic());
    // Row 3, an ordinary closed call, shows that the italics mark the one row and not the whole
    // table.
    EXPECT_FALSE(w.model.index(3, 0).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_TRUE(ended.data(Qt::ToolTipRole).toString().contains("not added to the total"));

    // The 4 calls include the one not added; the clearing is counted apart from them.
    EXPECT_EQ(w.totals->text(),
              "4 calls, 77 p (£0.77) added to the bill; 1 call not added (8 p); 1 clearing");

    // The charts module is found from a program in the build folder.
    EXPECT_TRUE(w.dayChart->Drawn());
    EXPECT_TRUE(w.monthChart->Drawn());
    // One entry per day of January, with day n at index n - 1.
    std::vector<std::int64_t> days(31, 0);
    // The two calls of the 4th, 5 + 62. The clearing of the same sum on the 5th leaves that day at
    // 0.
    days[3] = 67;  // the 4th
    days[8] = 10;  // the 9th
    EXPECT_EQ(w.dayChart->Pence(), days);
    EXPECT_EQ(w.dayChart->Title(), "Pence per day of 2027-01");
    // Twelve months that end with the one shown, so January 2027 reaches back to February 2026.
    EXPECT_EQ(w.monthChart->Title(), "Pence per month, 2026-02 to 2027-01");
    EXPECT_EQ(w.dayChart->Names().first(), "1");
    EXPECT_EQ(w.dayChart->Names().last(), "31");
    EXPECT_EQ(w.monthChart->Names(), (QStringList{"Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
                                                  "Sep", "Oct", "Nov", "Dec", "Jan"}));
    // In the order of the names above: December is at index 10 and January, the month shown, comes
    // last. December's 100 p call is out of the table but still counts here.
    std::vector<std::int64_t> pence(12, 0);
    pence[10] = 100;
    pence[11] = 77;
    EXPECT_EQ(w.monthChart->Pence(), pence);
}

// Two rules decide which month is shown after a change of billing day: if the month shown holds
// today, the window moves to the new month that holds today, and otherwise it stays on the month
// of the same name.
TEST_F(CallHistoryTest, ANewBillingDayIsStoredAndRegroupsTheMonthsAtOnce) {
    Record(EdgeCalls());
    CallHistory& w = Open();
    ASSERT_EQ(w.ShownMonth(), (Month{2027, 1}));

    // The month that holds today stays the one shown.
    w.billingDay->setValue(15);
    EXPECT_EQ(lt::HistorySettings::Get(history_keys::kBillingDay), "15");
    // With day 15, 10 January belongs to the month that began on 15 December, so the name changes
    // although today does not.
    EXPECT_EQ(w.ShownMonth(), (Month{2026, 12}));
    EXPECT_EQ(Shown(w),
              (std::vector<std::string>{"dec-15-first-second", "new-year-span", "jan-14-noon"}));
    // The last bar is the month shown, made up of the pence of the three calls listed just above.
    EXPECT_EQ(w.monthChart->Pence().back(), 2 + 3 + 4);

    // Another month keeps its name, over the new span.
    w.previousMonth->click();
    w.billingDay->setValue(1);
    // With day 15 this month ran to 14 December and held one call; with day 1 it ends on 30
    // November and holds none.
    EXPECT_EQ(w.ShownMonth(), (Month{2026, 11}));
    EXPECT_EQ(Shown(w), std::vector<std::string>{});

    // Another copy's billing day is taken up as soon as the window looks again.
    w.nextMonth->click();
    // Saved past the window, so its box still says 1 until it looks again. The month shown is then
    // December, which does not hold today under day 1, so it keeps its name and gets the new span.
    lt::HistorySettings::Save(history_keys::kBillingDay, "15");
    w.LookAgain();
    EXPECT_EQ(w.billingDay->value(), 15);
    EXPECT_EQ(w.ShownMonth(), (Month{2026, 12}));
    EXPECT_EQ(w.monthName->text(), "2026-12, from 2026-12-15 to 2027-01-14");
}

struct BudgetCase {
    const char* typed;
    // An empty text here means that the budget was taken away, which is not the same as "0".
    const char* stored;  // after it, from "999" before
    const char* shown;   // the box afterwards
    bool refused;
};

// An accepted amount is stored as pence and written back with two decimals: "12,5" becomes 1250
// and the box shows 12.50. A refused one leaves the stored 999, puts 9.99 back in the box and
// gives one message. "1e3" is refused in this box although the same text in the store reads as
// 1000 pence.
TEST_F(CallHistoryTest, TheBudgetIsStoredInWholePenceAndOtherTextsAreRefused) {
    const BudgetCase cases[] = {
        {"12.50", "1250", "12.50", false},
        {"12.5", "1250", "12.50", false},
        {"12,5", "1250", "12.50", false},
        {"£3", "300", "3.00", false},
        {" 7 ", "700", "7.00", false},
        {"0.01", "1", "0.01", false},
        {"0", "0", "0.00", false},
        {"", "", "", false},  // no budget
        {"12.505", "999", "9.99", true},
        {"twelve", "999", "9.99", true},
        {"-5", "999", "9.99", true},
        {"1e3", "999", "9.99", true},
        {"12.", "999", "9.99", true},
        {"1 000", "999", "9.99", true},
        {"1234567890123", "999", "9.99", true},  // beyond what the store keeps exactly
    };
    CallHistory& w = Open();
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from the same budget, so a refused text can be seen to have changed
        // nothing.
        lt::HistorySettings::Save(history_keys::kBudgetPence, "999");
        // Otherwise the message of an earlier refused case would be counted again.
        messages.clear();
        w.budget->setText(QString::fromUtf8(c.typed));
        // Called directly, because setting the text from code does not make a QLineEdit report
        // that editing has finished.
        w.StoreBudget();
        EXPECT_EQ(lt::HistorySettings::Get(history_keys::kBudgetPence), c.stored);
        EXPECT_EQ(w.budget->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(messages,
                  c.refused
                      ? QStringList{"Monthly budget is not an amount in pounds, such as 12.50!"}
                      : QStringList{});
    }
}

// The stored 120 pence show as 1.20 in the box, and 30 of 120 pence are 25 %.
TEST_F(CallHistoryTest, TheBudgetShowsBesideTheMonthsTotal) {
    Record({MadeCall("WeekDay-Peak", LocalSeconds(2027, 1, 4, 10), 60, 30)});
    lt::HistorySettings::Save(history_keys::kBudgetPence, "120");
    CallHistory& w = Open();
    EXPECT_EQ(w.budget->text(), "1.20");
    EXPECT_EQ(w.totals->text(), "1 call, 30 p (£0.30) added to the bill; budget £1.20, 25 % used");
}

// Puts a function in place of the save dialog: it notes what the window asked for and answers with
// the path in chosen. An empty path stands for Cancel.
class ExportTest : public CallHistoryTest {
  protected:
    ExportTest() {
        Record(EdgeCalls());
        // The function refers to this fixture's members, so a test can change chosen after the
        // window is open and the next click sees it.
        owner.seams.saveFileName = [this](QWidget*, const QString& caption,
                                          const QString& suggested, const QString& filter) {
            asked << caption << suggested << filter;
            return chosen;
        };
    }

    static QByteArray Read(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as this text, so it is not mistaken for an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // Built with the program's own CSV functions, so the comparison checks which calls are written
    // and in what order, not whether the format itself is right.
    static QByteArray Csv(const std::vector<Call>& calls) {
        std::string text = lt::history::CsvHeader();
        for (const Call& c : calls) text += lt::history::CsvRow(c);
        return QByteArray::fromStdString(text);
    }

    QTemporaryDir dir;
    QString chosen;
    QStringList asked;
};

TEST_F(ExportTest, TheMonthShownOrTheWholeHistoryGoesToTheChosenFile) {
    std::vector<Call> all;
    // Read back from the store and not made again from EdgeCalls, so the expected rows carry what
    // the store really holds.
    ASSERT_EQ(lt::history::CallStore().All(&all), ERROR_SUCCESS);
    ASSERT_EQ(all.size(), 6u);
    const struct {
        CallHistory::ExportChoice what;
        const char* suggested;
        std::vector<Call> rows;
    } cases[] = {
        {CallHistory::kMonthShown, "linetick-calls-2027-01.csv", {all[2], all[3], all[4]}},
        {CallHistory::kWholeHistory, "linetick-calls.csv", all},
    };
    CallHistory& w = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested);
        asked.clear();
        // Both cases write to the same file. The second comparison therefore also shows that the
        // earlier export was replaced and not added to.
        chosen = dir.filePath(QStringLiteral("out.csv"));
        // The choice is used as the position in the box, so the enumeration and the box's entries
        // must keep the same order.
        w.exportWhat->setCurrentIndex(c.what);
        w.exportButton->click();
        // The dialog's caption, the name suggested in the home folder and the filter, in the order
        // the function noted them.
        EXPECT_EQ(asked, (QStringList{"Export Calls", QDir::home().filePath(c.suggested),
                                      "CSV files (*.csv)"}));
        EXPECT_EQ(Read(chosen), Csv(c.rows));
        EXPECT_EQ(messages, QStringList());
    }

    // Cancelled: nothing is written.
    chosen.clear();
    w.exportButton->click();
    // The file from the cases above is still the only one in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.csv"});
}

TEST_F(ExportTest, AFileThatCannotBeMadeIsReported) {
    CallHistory& w = Open();
    // The folder does not exist, and the export must report that rather than create it.
    chosen = dir.filePath(QStringLiteral("no such folder/calls.csv"));
    w.exportButton->click();
    ASSERT_EQ(messages.size(), 1);
    // Only the start is compared, up to the bracket; the text after it is left open.
    EXPECT_TRUE(messages[0].startsWith("Linetick cannot write the calls to " + chosen + " ("))
        << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(chosen));
}

TEST_F(CallHistoryTest, AFullDiskIsReportedAndTheFileThatWasThereStays) {
    // The hive's folder on a small file system of its own, made before the hive is opened.
    std::string why;
    const auto disk = lt::test::FaultyHive::Prepare(lt::test::HiveFault::kDiskFull, &why);
    // The small file system cannot be set up everywhere; where it cannot, the test is skipped with
    // the reason and not failed.
    if (!disk) GTEST_SKIP() << why;
    Record(EdgeCalls());
    // Beside the hive, so that the export writes to the same small file system that is about to
    // fill up.
    const QString chosen =
        QString::fromStdString(std::filesystem::path(lt::HivePath()).parent_path() / "calls.csv");
    {
        // The block closes the file, which gets the old text onto the disk before the disk is
        // full.
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\n");
    }
    owner.seams.saveFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
        return chosen;
    };
    CallHistory& w = Open();
    w.exportWhat->setCurrentIndex(CallHistory::kWholeHistory);
    // Started only once the calls are recorded and the window is open, so that the export is what
    // meets the full disk.
    ASSERT_TRUE(disk->Start(&why)) << why;
    w.exportButton->click();
    // Cleared before the checks, so a failed ASSERT cannot leave the fault in force for the
    // clean-up after the test.
    disk->Clear();

    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Linetick cannot write the calls to " + chosen + " ("))
        << messages[0].toStdString();
    QFile kept(chosen);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old text must be whole, so the export may not empty the chosen file before the new
    // contents are known to fit.
    EXPECT_EQ(kept.readAll(), "old\n");
}

TEST_F(CallHistoryTest, ACallAddedWhileTheWindowIsOpenShowsWithoutBeingAskedFor) {
    Record({MadeCall("WeekDay-Peak", LocalSeconds(2027, 1, 4, 10), 60, 5)});
    CallHistory& w = Open();
    ASSERT_EQ(w.model.rowCount(), 1);

    // As another copy would: the row commits, and the window hears of it from the hive.
    Record({MadeCall("WeekEnd", LocalSeconds(2027, 1, 9, 11), 600, 10)});
    // The test never tells the window to look again. It only lets the program run until the second
    // row turns up, or gives up at the limit.
    EXPECT_TRUE(lt::test::RunUntil([&] { return w.model.rowCount() == 2; }, 5000));
    // The totals follow along with the rows: 5 + 10 = 15 pence.
    EXPECT_EQ(w.totals->text(), "2 calls, 15 p (£0.15) added to the bill");
}

// The Close button and closing the window itself must both end with the owner no longer finding
// it. The unloading is looked for only after pending events have run, and from then on w refers to
// a window that is gone.
TEST_F(CallHistoryTest, CloseUnloadsTheWindow) {
    CallHistory& w = Open();
    w.closeButton->click();
    ProcessEvents();
    EXPECT_EQ(owner.Find<CallHistory>(), nullptr);

    owner.Open<CallHistory>().close();
    ProcessEvents();
    EXPECT_EQ(owner.Find<CallHistory>(), nullptr);
}

}  // namespace
