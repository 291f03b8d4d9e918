#pragma once
// The "Call History" window: the calls of one month of the bill with its totals, bar
// charts of the month's days and of the twelve months to it, the billing day and the
// monthly budget, and the calls written out as CSV.
#include <QWidget>

#include "history/billing_month.h"
#include "platform/registry.h"
#include "platform/timer.h"
#include "shell/call_table_model.h"

class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace lt {
class CallChart;
}

class CallHistory : public QWidget {
    Q_OBJECT

  public:
    // The items of exportWhat.
    enum ExportChoice { kMonthShown, kWholeHistory };

    CallHistory();
    ~CallHistory() override;
    CallHistory(const CallHistory&) = delete;
    CallHistory& operator=(const CallHistory&) = delete;

    // Looks again whenever the hive has changed since the window last read it: a call
    // added or a clearing, or a setting of the window's changed by another copy.
    lt::Timer hiveTimer{1, [this] { LookAgain(); }};

    void Form_Load();
    void Form_Unload(int& Cancel);

    void ShowPreviousMonth();
    void ShowNextMonth();
    // The billing day's box: stores the day, and the months are regrouped at once.
    void StoreBillingDay();
    // The budget's box: stores the budget in whole pence, none when empty; a text that is
    // no amount in pounds is refused and stores nothing.
    void StoreBudget();
    // "Export...": the month shown or every call, as exportWhat says, through the save dialog.
    void Export();
    void LookAgain();

    lt::history::Month ShownMonth() const { return shown_; }

    QPushButton* previousMonth;
    QPushButton* nextMonth;
    QLabel* monthName;
    QTableView* table;
    lt::CallTableModel model;
    QLabel* totals;
    lt::CallChart* dayChart;
    lt::CallChart* monthChart;
    QSpinBox* billingDay;
    QLineEdit* budget;
    QComboBox* exportWhat;
    QPushButton* exportButton;
    QPushButton* closeButton;

  protected:
    // The title bar's close button unloads the window, as "Close" does.
    void closeEvent(QCloseEvent* event) override;

  private:
    // Reads the rows and figures of the month shown and shows them.
    void Refresh();
    // Takes the billing day the store holds: the month that holds today stays the one
    // shown when it was, any other month keeps its name.
    void TakeBillingDay(int day);
    void ShowBudget();
    void ShowTotals();

    lt::history::Month shown_;
    int day_ = lt::history::kFirstBillingDay;
    // The hive's stamp before the window's last reads.
    lt::RegStamp seenAt_{-1, -1, -1};
    bool refused_ = false;  // the budget's refusal is open: the box lost the focus to it
};
