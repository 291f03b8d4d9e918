#pragma once
// A bar chart of the call history window: pence per day of a month, or per month. The
// drawing comes from the charts module; without it the window says so in the chart's place.
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace lt {

class BarChart;

class CallChart : public QWidget {
    Q_OBJECT

  public:
    explicit CallChart(const QString& title, QWidget* parent = nullptr);

    // A bar per name, as high as its pence, under the title. Nothing is laid out again
    // while all three stand as shown.
    void Show(const QString& title, const QStringList& names,
              const std::vector<std::int64_t>& pence);
    const QString& Title() const { return title_; }
    const QStringList& Names() const { return names_; }
    const std::vector<std::int64_t>& Pence() const { return pence_; }
    // Whether the bars are drawn, the charts module having loaded.
    bool Drawn() const { return bars_ != nullptr; }

  private:
    BarChart* bars_ = nullptr;  // a child of this widget
    QString title_;
    QStringList names_;
    std::vector<std::int64_t> pence_;
};

}  // namespace lt
