#pragma once
// A bar chart of the call history window: pence per day of a month, or per month.
#include <QChartView>
#include <QStringList>
#include <cstdint>
#include <vector>

class QBarSet;
class QBarCategoryAxis;
class QValueAxis;

namespace lt {

class CallChart : public QChartView {
    Q_OBJECT

  public:
    explicit CallChart(const QString& title, QWidget* parent = nullptr);

    // A bar per name, as high as its pence, under the title. Nothing is laid out again
    // while all three stand as shown.
    void Show(const QString& title, const QStringList& names,
              const std::vector<std::int64_t>& pence);
    QString Title() const;
    const QStringList& Names() const { return names_; }
    const std::vector<std::int64_t>& Pence() const { return pence_; }

  private:
    QBarSet* bars_;
    QBarCategoryAxis* namesAxis_;
    QValueAxis* penceAxis_;
    QStringList names_;
    std::vector<std::int64_t> pence_;
};

}  // namespace lt
