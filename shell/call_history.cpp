// The "Call History" window: its layout, the month it shows, its two settings and the
// export of the calls.
#include "shell/call_history.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "history/csv_file.h"
#include "platform/clock.h"
#include "platform/instances.h"
#include "platform/log.h"
#include "platform/msgbox.h"
#include "platform/services.h"
#include "settings/history_settings.h"
#include "shell/call_chart.h"

namespace {

using lt::history::Call;
using lt::history::CallStore;
using lt::history::LocalSpan;
using lt::history::Month;
namespace history_keys = lt::history_keys;

// Shows one billing month of the stored calls at a time and lets the user change the billing day,
// the budget and the month, or export the calls. shown_ and day_ together pick the span of calls.
// Form_Load must set both before the first Refresh, which reads the store and fills the table, the
// totals and both charts. The month buttons move shown_ and refresh, while LookAgain refreshes
// only when the hive's stamp differs from seenAt_. An edited setting goes to the store first and
// is then read back from there, so the window shows what is stored.
constexpr int kYearMonths = 12;
constexpr std::array<const char*, kYearMonths> kMonthNames{
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Twelve digits of pounds keep every budget's pence whole in the store's numbers.
constexpr int kBudgetPoundDigits = 12;

// UTC seconds moved by the current offset. The result is a local reading for DateTimeOf and
// MonthOf, and must not be compared with a UTC time.
std::int64_t NowLocal() {
    const lt::LocalTime now = lt::Now();
    return *now.utc + now.utcOffset;
}

QString MonthName(Month month) {
    return QString::fromStdString(lt::history::MonthText(month));
}

QString DateText(std::int64_t local) {
    const lt::history::LocalDateTime t = lt::history::DateTimeOf(local);
    return QStringLiteral("%1-%2-%3")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.day, 2, 10, QLatin1Char('0'));
}

// Only exactly 1 takes the singular: 1 gives "1 call", 0 gives "0 calls".
QString Counted(std::int64_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// The whole pence of an amount in pounds with at most two decimals, as "12", "12.5" or
// "£12.50", with a full stop, a comma or the locale's separator; nothing for any other
// text.
std::optional<std::int64_t> PenceOfPounds(QString text) {
    // The locale's separator has to be accepted because PoundsText writes it: the budget's own
    // text, left as it stands in the box, must be readable again here.
    text = text.trimmed();
    if (text.startsWith(QStringLiteral("£"))) text = text.mid(1).trimmed();
    const QString separators =
        QRegularExpression::escape(QStringLiteral(".,") + QLocale().decimalPoint());
    // A separator must be followed by one or two digits, so "12." and "1,234" are refused rather
    // than guessed at, while "1,23" is 123 pence. There is no place for a sign, so a negative
    // amount is refused too.
    const QRegularExpression amount(QStringLiteral("^([0-9]{1,%1})(?:[%2]([0-9]{1,2}))?$")
                                        .arg(kBudgetPoundDigits)
                                        .arg(separators));
    const QRegularExpressionMatch m = amount.match(text);
    if (!m.hasMatch()) return std::nullopt;
    // Padding on the right makes a single decimal count as tens: "12.5" gives "50" and so 1250
    // pence. With no decimals the capture is empty and becomes "00", so "12" gives 1200.
    const QString fraction = m.captured(2).leftJustified(2, QLatin1Char('0'));
    return m.captured(1).toLongLong() * 100 + fraction.toLongLong();
}

// The columns fit their widest texts in the window's font, without measuring every row.
void SizeColumns(QTableView* table) {
    // The header texts come from the table's model, so the model must be set before this runs.
    const QFontMetrics metrics(table->font());
    const struct {
        int column;
        const char* widest;
    } widths[] = {
        {lt::CallTableModel::kDate, "0000-00-00"},
        {lt::CallTableModel::kStart, "00:00:00"},
        {lt::CallTableModel::kDuration, "00:00:00"},
        {lt::CallTableModel::kCallType, "WeekDay-Off-Peak"},
        {lt::CallTableModel::kPence, "000.000000000000"},  // 15 digits, as the meter shows
        {lt::CallTableModel::kPounds, "£0000.00"},
    };
    QHeaderView* header = table->horizontalHeader();
    for (const auto& w : widths) {
        const QString title = table->model()->headerData(w.column, Qt::Horizontal).toString();
        // The wider of the sample text and the column's title wins, so neither is cut off. The
        // four average characters added below leave room for the cell's margins.
        const int text = std::max(metrics.horizontalAdvance(QString::fromUtf8(w.widest)),
                                  header->fontMetrics().horizontalAdvance(title));
        header->resizeSection(w.column, text + 4 * metrics.averageCharWidth());
    }
    // The "Added to the total" column has no sample above: as the last one it takes whatever width
    // is left.
    header->setStretchLastSection(true);
}

}  // namespace

// Builds the widgets and wires them up without reading the store: the month, the rows and the
// budget arrive with Form_Load.
CallHistory::CallHistory() {
    setWindowTitle(QStringLiteral("Call History"));
    setObjectName(QStringLiteral("CallHistory"));

    previousMonth = new QPushButton(QStringLiteral("< &Previous"), this);
    nextMonth = new QPushButton(QStringLiteral("&Next >"), this);
    monthName = new QLabel(this);
    monthName->setAlignment(Qt::AlignCenter);
    QFont bold = monthName->font();
    bold.setBold(true);
    monthName->setFont(bold);
    previousMonth->setAccessibleName(QStringLiteral("Previous month"));
    nextMonth->setAccessibleName(QStringLiteral("Next month"));

    table = new QTableView(this);
    table->setModel(&model);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setAccessibleName(QStringLiteral("Calls of the month"));
    // Every row is as high as the first: the view never measures the others.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    SizeColumns(table);

    totals = new QLabel(this);
    totals->setWordWrap(true);
    totals->setTextFormat(Qt::PlainText);

    dayChart = new lt::CallChart(QStringLiteral("Pence per day"), this);
    monthChart = new lt::CallChart(QStringLiteral("Pence per month"), this);

    billingDay = new QSpinBox(this);
    // The range is set before valueChanged is connected below. A value moved into the range here
    // therefore does not reach StoreBillingDay and overwrite the stored day.
    billingDay->setRange(lt::history::kFirstBillingDay, lt::history::kLastBillingDay);
    // Stored when the user is done with the box, not at each key.
    billingDay->setKeyboardTracking(false);
    budget = new QLineEdit(this);
    budget->setPlaceholderText(QStringLiteral("none"));
    budget->setMaximumWidth(QFontMetrics(budget->font()).horizontalAdvance(QStringLiteral("0")) *
                            16);
    auto* dayLabel = new QLabel(QStringLiteral("&Billing day:"), this);
    // The buddy makes the label's mnemonic, Alt+B, move the focus to the box. The budget's label
    // uses "u" because "B" is taken here.
    dayLabel->setBuddy(billingDay);
    auto* budgetLabel = new QLabel(QStringLiteral("Monthly b&udget (£):"), this);
    budgetLabel->setBuddy(budget);

    exportWhat = new QComboBox(this);
    // The items must stand in the order of ExportChoice, since Export compares the current index
    // with kWholeHistory.
    exportWhat->addItem(QStringLiteral("Month shown"));
    exportWhat->addItem(QStringLiteral("Whole history"));
    exportWhat->setAccessibleName(QStringLiteral("What to export"));
    exportButton = new QPushButton(QStringLiteral("&Export..."), this);
    closeButton = new QPushButton(QStringLiteral("&Close"), this);

    auto* months = new QHBoxLayout;
    months->addWidget(previousMonth);
    months->addWidget(monthName, 1);
    months->addWidget(nextMonth);

    auto* charts = new QHBoxLayout;
    charts->addWidget(dayChart, 3);
    charts->addWidget(monthChart, 2);

    auto* controls = new QHBoxLayout;
    controls->addWidget(dayLabel);
    controls->addWidget(billingDay);
    controls->addSpacing(16);
    controls->addWidget(budgetLabel);
    controls->addWidget(budget);
    controls->addStretch(1);
    controls->addWidget(exportWhat);
    controls->addWidget(exportButton);
    controls->addSpacing(16);
    controls->addWidget(closeButton);

    auto* page = new QVBoxLayout(this);
    page->addLayout(months);
    page->addWidget(table, 3);
    page->addWidget(totals);
    page->addLayout(charts, 2);
    page->addLayout(controls);
    resize(900, 680);

    connect(previousMonth, &QPushButton::clicked, this, [this] { ShowPreviousMonth(); });
    connect(nextMonth, &QPushButton::clicked, this, [this] { ShowNextMonth(); });
    connect(billingDay, &QSpinBox::valueChanged, this, [this] { StoreBillingDay(); });
    connect(budget, &QLineEdit::editingFinished, this, [this] { StoreBudget(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { Export(); });
    connect(closeButton, &QPushButton::clicked, this,
            [] { lt::Instances::The().Unload<CallHistory>(); });
}

CallHistory::~CallHistory() = default;

// The day comes first because MonthOf needs it to tell which billing month holds the present
// moment. The budget is shown outright here, as Refresh leaves it alone while its box has the
// focus or an edit.
void CallHistory::Form_Load() {
    day_ = lt::HistorySettings::BillingDay();
    shown_ = lt::history::MonthOf(NowLocal(), day_);
    ShowBudget();
    Refresh();
}

void CallHistory::Form_Unload(int& /*Cancel*/) {
    // Stops the timer so that LookAgain does not go on reading the hive for a window that has been
    // unloaded.
    hiveTimer.SetEnabled(false);
}

void CallHistory::closeEvent(QCloseEvent* event) {
    event->accept();
    lt::Instances& windows = lt::Instances::The();
    // Unloads only while Instances still finds this very window under its type. A close event that
    // reaches a window no longer held there must not unload another one.
    if (windows.Find<CallHistory>() == this) windows.Unload<CallHistory>();
}

void CallHistory::ShowPreviousMonth() {
    shown_ = lt::history::Previous(shown_);
    Refresh();
}

void CallHistory::ShowNextMonth() {
    shown_ = lt::history::Next(shown_);
    Refresh();
}

void CallHistory::LookAgain() {
    // An unchanged stamp spares the reads of calls and settings on a timer's tick when nothing was
    // written.
    if (lt::RegChangeStamp() == seenAt_) return;
    Refresh();
}

void CallHistory::TakeBillingDay(int day) {
    if (day == day_) return;
    const std::int64_t now = NowLocal();
    // The test must use the old day_, since shown_ was chosen under it. If shown_ was the current
    // month by the old grouping, it becomes the current month by the new one, which may have
    // another name.
    if (shown_ == lt::history::MonthOf(now, day_)) shown_ = lt::history::MonthOf(now, day);
    day_ = day;
}

void CallHistory::Refresh() {
    // The stamp before the reads: a commit between them shows as a new stamp next time.
    seenAt_ = lt::RegChangeStamp();
    // This may change both day_ and shown_, so it has to come before the span, the title and the
    // reads that depend on them.
    TakeBillingDay(lt::HistorySettings::BillingDay());
    if (billingDay->value() != day_) {
        // Without the blocker, setValue would emit valueChanged and run StoreBillingDay, which
        // would save the day just read and call Refresh again from within itself.
        const QSignalBlocker quiet(billingDay);
        billingDay->setValue(day_);
    }
    // A budget being typed is left alone, so a refresh started by the timer cannot wipe out a
    // half-finished entry.
    if (!budget->isModified() && !budget->hasFocus()) ShowBudget();

    const LocalSpan span = lt::history::SpanOf(shown_, day_);
    // The span's end is exclusive: one second less falls on the last day that belongs to the
    // month.
    monthName->setText(QStringLiteral("%1, from %2 to %3")
                           .arg(MonthName(shown_), DateText(span.from), DateText(span.to - 1)));

    const CallStore store;
    std::vector<Call> calls;
    std::vector<lt::history::MonthFigures> year;
    // The year's figures are read only if the month's calls could be. If either read fails, both
    // results are emptied below, so the table and the charts never show half of a failed read.
    LONG status = store.EndingIn(span, &calls);
    if (status == ERROR_SUCCESS)
        status = lt::history::FiguresOf(store, shown_, kYearMonths, day_, &year);
    if (status != ERROR_SUCCESS) {
        qCWarning(lcUi) << "cannot read the call history, status" << status;
        calls.clear();
        year.clear();
    }
    // Compared before the move, which leaves calls unusable. Scrolling only on a change keeps the
    // user's place when a refresh brings the same rows.
    const bool changed = calls != model.Calls();
    model.SetCalls(std::move(calls));
    if (changed) table->scrollToBottom();
    ShowTotals();
    if (status != ERROR_SUCCESS)
        totals->setText(QStringLiteral("Linetick cannot read its call history now."));

    QStringList days;
    // The spans are in local seconds, where every day has 86400 of them, so fixed steps give one
    // label per day. The labels are days of the calendar: a span that crosses a month's end starts
    // again at 1.
    for (std::int64_t d = span.from; d < span.to; d += 24 * 60 * 60)
        days << QString::number(lt::history::DateTimeOf(d).day);
    dayChart->Show(QStringLiteral("Pence per day of %1").arg(MonthName(shown_)), days,
                   lt::history::PenceByDay(model.Calls(), span));
    // Twelve months in a row never name a month twice, so its short name will do.
    QStringList names;
    std::vector<std::int64_t> pence;
    // Months count from 1 and the names from 0, so month 1 takes "Jan" at index 0.
    for (const lt::history::MonthFigures& f : year) {
        names << QLatin1String(kMonthNames[static_cast<std::size_t>(f.month.month - 1)]);
        pence.push_back(f.totals.addedPence);
    }
    // After a failed read year is empty: the title then names the month shown at both ends and the
    // chart gets no bars.
    monthChart->Show(
        QStringLiteral("Pence per month, %1 to %2")
            .arg(MonthName(year.empty() ? shown_ : year.front().month), MonthName(shown_)),
        names, pence);
}

// Counts the rows the model already holds and reads only the budget from the store, so StoreBudget
// can renew the line without reading the calls again.
void CallHistory::ShowTotals() {
    const lt::history::Totals t = lt::history::TotalsOf(model.Calls());
    QString text = QStringLiteral("%1, %2 p (£%3) added to the bill")
                       .arg(Counted(t.calls, "call", "calls"))
                       .arg(t.addedPence)
                       .arg(lt::PoundsText(t.addedPence));
    if (t.notAdded > 0)
        text += QStringLiteral("; %1 not added (%2 p)")
                    .arg(Counted(t.notAdded, "call", "calls"))
                    .arg(t.notAddedPence);
    if (t.clears > 0) text += QStringLiteral("; ") + Counted(t.clears, "clearing", "clearings");
    if (const std::optional<std::int64_t> limit = lt::HistorySettings::BudgetPence()) {
        text += QStringLiteral("; budget £%1").arg(lt::PoundsText(*limit));
        // A budget of zero is shown without a share, which would divide by zero. The division
        // drops the fraction: 1250 p of 5000 p is 25 %, and 999 p of 1000 p is 99 %.
        if (*limit > 0) text += QStringLiteral(", %1 % used").arg(t.addedPence * 100 / *limit);
    }
    totals->setText(text);
}

void CallHistory::ShowBudget() {
    const std::optional<std::int64_t> pence = lt::HistorySettings::BudgetPence();
    budget->setText(pence ? lt::PoundsText(*pence) : QString());
    // Refresh takes an unmodified box as one it may overwrite, so the text just shown must not
    // count as the user's edit.
    budget->setModified(false);
}

void CallHistory::StoreBillingDay() {
    lt::HistorySettings::Save(history_keys::kBillingDay, QString::number(billingDay->value()));
    // What the store holds from now on is what the months are grouped by.
    Refresh();
}

void CallHistory::StoreBudget() {
    // The refusal's box takes the focus from the budget's box, which reports that too.
    if (refused_) return;
    const QString text = budget->text().trimmed();
    // Stays without a value when the box is empty, and an empty text is then saved. An entered "0"
    // is different: it is saved as a budget of zero.
    std::optional<std::int64_t> pence;
    if (!text.isEmpty()) {
        pence = PenceOfPounds(text);
        if (!pence) {
            refused_ = true;
            lt::MsgBox(QStringLiteral("Monthly budget is not an amount in pounds, such as 12.50!"));
            refused_ = false;
            ShowBudget();
            return;
        }
    }
    lt::HistorySettings::Save(history_keys::kBudgetPence,
                              pence ? QString::number(*pence) : QString());
    // Puts the entry into its standard form: "12.5" is stored as 1250 and comes back with two
    // decimals.
    ShowBudget();
    ShowTotals();
}

void CallHistory::Export() {
    // Either choice reads the store afresh instead of taking the table's rows, so the file may
    // hold calls added since the last Refresh.
    const bool whole = exportWhat->currentIndex() == kWholeHistory;
    const QString name = whole ? QStringLiteral("linetick-calls.csv")
                               : QStringLiteral("linetick-calls-%1.csv").arg(MonthName(shown_));
    const QString path =
        lt::SaveFileName(this, QStringLiteral("Export Calls"), QDir::home().filePath(name),
                         QStringLiteral("CSV files (*.csv)"));
    // An empty path means that no file was chosen, so the export ends without a message.
    if (path.isEmpty()) return;

    const CallStore store;
    std::vector<Call> calls;
    const LONG status =
        whole ? store.All(&calls) : store.EndingIn(lt::history::SpanOf(shown_, day_), &calls);
    if (status != ERROR_SUCCESS) {
        lt::MsgBox(QStringLiteral("Linetick cannot read its call history (error %1).").arg(status));
        return;
    }
    QString why;
    if (!lt::history::WriteCsvFile(path, calls, &why)) {
        lt::MsgBox(QStringLiteral("Linetick cannot write the calls to %1 (%2).").arg(path, why));
        return;
    }
    qCInfo(lcUi).noquote() << "exported" << calls.size() << "rows of the call history to" << path;
}
