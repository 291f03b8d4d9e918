#pragma once
// The call history window's table: a row per call or clearing of one month, as the
// window shows it.
#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/call_history.h"

namespace lt {

// Pence as pounds and pence, "12.50", with the locale's decimal separator.
QString PoundsText(std::int64_t pence);

// The whole pence a call counts for: what it added to the total, or for a call the
// program ended, what it would have added.
std::int64_t WholePence(const history::Call& call);

class CallTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { kDate, kStart, kDuration, kCallType, kPence, kPounds, kAdded, kColumnCount };

    // Shows these rows; the view starts afresh only when they differ from those shown.
    void SetCalls(std::vector<history::Call> calls);
    const std::vector<history::Call>& Calls() const { return calls_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    QString CellText(const history::Call& call, int column) const;

    std::vector<history::Call> calls_;
};

}  // namespace lt
