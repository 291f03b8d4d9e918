// The call history window's table: the texts of a call's cells, and how a call the
// program ended and a clearing stand out from the calls that were added.
#include "shell/call_table_model.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <array>
#include <utility>

#include "history/billing_month.h"
#include "settings/number_text.h"

namespace lt {
namespace {

using history::Call;
using history::Ending;

// Turns the calls of one month into table cells: their texts, alignment, fonts, colours and
// tooltips. SetCalls replaces all the rows at once, and data then works out each cell from its
// call when the view asks, so no cell text is stored. The call's ending decides most of the
// differences between rows. PoundsText and WholePence also stand outside the model, and the window
// uses PoundsText for its totals and budget.
constexpr std::array<const char*, CallTableModel::kColumnCount> kHeaders{
    "Date", "Start", "Duration", "Call type", "Pence", "Pounds", "Added to the total"};

QString Two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString DateText(const history::LocalDateTime& t) {
    return QStringLiteral("%1-%2-%3")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(Two(t.month), Two(t.day));
}

QString TimeText(const history::LocalDateTime& t) {
    return QStringLiteral("%1:%2:%3").arg(Two(t.hour), Two(t.minute), Two(t.second));
}

// Hours are neither padded nor wrapped into days: 3725 seconds give "1:02:05" and 90000 give
// "25:00:00".
QString DurationText(std::int64_t seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(Two(static_cast<int>(seconds / 60 % 60)), Two(static_cast<int>(seconds % 60)));
}

}  // namespace

QString PoundsText(std::int64_t pence) {
    // The sign is written apart because dividing a small negative amount would lose it: -5 / 100
    // is 0, yet the text must be "-0.05". No thousands separator is put in, so 123456 gives
    // "1234.56" with a full stop as the locale's separator, a form the budget's box can read back.
    const std::int64_t whole = pence < 0 ? -pence : pence;
    return QStringLiteral("%1%2%3%4")
        .arg(pence < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(QLocale().decimalPoint(), Two(static_cast<int>(whole % 100)));
}

// A closed call gives the pence recorded with it, not a figure worked out again from its cost.
// Only a call the program ended is taken from the cost, and a clearing counts as 0.
std::int64_t WholePence(const Call& call) {
    switch (call.ending) {
        case Ending::Closed:
            return call.addedPence;
        case Ending::ProgramEnded:
            return static_cast<std::int64_t>(Int(call.cost));
        case Ending::Clear:
            break;
    }
    return 0;
}

void CallTableModel::SetCalls(std::vector<Call> calls) {
    // A model reset drops the view's selection and current cell. Equal rows therefore return
    // early, and the window can refresh often without disturbing the user.
    if (calls == calls_) return;
    beginResetModel();
    calls_ = std::move(calls);
    endResetModel();
}

int CallTableModel::rowCount(const QModelIndex& parent) const {
    // Qt asks for the children of a cell through a valid parent. A flat table has none, so only
    // the invalid root index reports rows.
    return parent.isValid() ? 0 : static_cast<int>(calls_.size());
}

int CallTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QString CallTableModel::CellText(const Call& c, int column) const {
    // Uses the offset stored with the call, not the present one, so a call keeps the local time it
    // started at after the clocks change.
    const history::LocalDateTime start = history::DateTimeOf(c.startUtc + c.startOffset);
    const bool clear = c.ending == Ending::Clear;
    switch (column) {
        case kDate:
            return DateText(start);
        case kStart:
            return TimeText(start);
        case kDuration:
            return clear ? QString() : DurationText(c.seconds);
        case kCallType:
            return clear ? QStringLiteral("CLEAR") : QString::fromStdString(c.callType);
        case kPence:
            return clear ? QString() : lt::Text(c.cost);
        case kPounds:
            return clear ? QString() : QStringLiteral("£") + PoundsText(WholePence(c));
        case kAdded:
            // Here a closed call's pence are plain, so 125 reads "125 p" beside "£1.25" in the
            // pounds column. A clearing shows the amount it cleared, the one figure its row
            // carries.
            switch (c.ending) {
                case Ending::Closed:
                    return QStringLiteral("%1 p").arg(c.addedPence);
                case Ending::ProgramEnded:
                    return QStringLiteral("not added (program ended)");
                case Ending::Clear:
                    return QStringLiteral("cleared %1 p").arg(c.clearedPence);
            }
    }
    // Reached for a column or an ending that has no case above; the cell is then empty.
    return QString();
}

QVariant CallTableModel::data(const QModelIndex& index, int role) const {
    // The row is checked before it is used as an index into calls_, so an index beyond the present
    // rows gives an empty value.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Call& c = calls_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return CellText(c, index.column());
        case Qt::TextAlignmentRole:
            // Figures are aligned to the right so that their digits line up from row to row.
            if (index.column() == kDuration || index.column() == kPence ||
                index.column() == kPounds)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        case Qt::FontRole:
            // A call that was never added reads apart from those that were; a clearing
            // stands out as the break in the total that it is.
            if (c.ending == Ending::Clear) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            if (c.ending == Ending::ProgramEnded) {
                QFont italic;
                italic.setItalic(true);
                return italic;
            }
            return {};
        case Qt::ForegroundRole:
            // The brush is taken from the application's palette at each request, so the greyed
            // text follows a change of colours.
            if (c.ending == Ending::ProgramEnded)
                return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        case Qt::ToolTipRole:
            if (c.ending == Ending::ProgramEnded)
                return QStringLiteral(
                    "Linetick ended while this call was counting: its cost was not added to "
                    "the total.");
            if (c.ending == Ending::Clear) return QStringLiteral("The bill was cleared here.");
            return {};
        default:
            return {};
    }
}

QVariant CallTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers, other roles and sections out of range go to the base class, which also
    // keeps the index into kHeaders within bounds.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The section is a Column value, so kHeaders must keep the order of that enum. SizeColumns
    // measures the titles it gets from here.
    return QString::fromLatin1(kHeaders[static_cast<std::size_t>(section)]);
}

}  // namespace lt
