// The charts module: the call history's bar charts, drawn with Qt Charts.
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFont>
#include <QList>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <type_traits>

#include "charts/bar_chart.h"

namespace {

// The top of the scale when no bar reaches it, in pence.
constexpr qreal kLowestTop = 10;

class QtBarChart : public QChartView, public lt::BarChart {
  public:
    QtBarChart(const QString& title, QWidget* parent);

    QWidget* Widget() override { return this; }
    void Show(const QString& title, const QStringList& names,
              const std::vector<std::int64_t>& pence) override;

  private:
    QBarSet* bars_;
    QBarCategoryAxis* namesAxis_;
    QValueAxis* penceAxis_;
    QStringList names_;
    std::vector<std::int64_t> pence_;
};

QtBarChart::QtBarChart(const QString& title, QWidget* parent) : QChartView(parent) {
    // Each part goes to its owner as it is made: the view owns the chart, the chart its
    // series and axes, the series its bars.
    auto* chart = new QChart;
    setChart(chart);
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);

    auto* series = new QBarSeries;
    chart->addSeries(series);
    bars_ = new QBarSet(QStringLiteral("Pence"));
    series->append(bars_);
    series->setBarWidth(0.8);

    namesAxis_ = new QBarCategoryAxis;
    chart->addAxis(namesAxis_, Qt::AlignBottom);
    series->attachAxis(namesAxis_);
    penceAxis_ = new QValueAxis;
    penceAxis_->setLabelFormat(QStringLiteral("%d"));
    penceAxis_->setTitleText(QStringLiteral("p"));
    chart->addAxis(penceAxis_, Qt::AlignLeft);
    series->attachAxis(penceAxis_);
    // A month's 31 days fit under their bars only in a small font, and only as Qt Charts
    // draws them whole: it would cut each to "..." in a width of its own reckoning.
    namesAxis_->setTruncateLabels(false);
    QFont small = namesAxis_->labelsFont();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    namesAxis_->setLabelsFont(small);

    // The exact pence of a bar, while the pointer is on it.
    connect(bars_, &QBarSet::hovered, this, [this](bool on, int index) {
        if (!on || index < 0 || index >= names_.size()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(), QStringLiteral("%1: %2 p")
                                               .arg(names_[index])
                                               .arg(pence_[static_cast<std::size_t>(index)]));
    });

    setRenderHint(QPainter::Antialiasing);
    // Nothing to do with the keys here: the table beside holds the same figures.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    setMinimumHeight(180);
    // A month of no calls still shows a scale.
    penceAxis_->setRange(0, kLowestTop);
}

void QtBarChart::Show(const QString& title, const QStringList& names,
                      const std::vector<std::int64_t>& pence) {
    if (title != chart()->title()) chart()->setTitle(title);
    if (names == names_ && pence == pence_) return;
    names_ = names;
    pence_ = pence;
    QList<qreal> heights;
    heights.reserve(static_cast<qsizetype>(pence.size()));
    for (const std::int64_t p : pence) heights << static_cast<qreal>(p);
    bars_->remove(0, bars_->count());
    bars_->append(heights);
    namesAxis_->setCategories(names);
    const std::int64_t top = pence.empty() ? 0 : *std::max_element(pence.begin(), pence.end());
    penceAxis_->setRange(0, std::max(static_cast<qreal>(top), kLowestTop));
    penceAxis_->applyNiceNumbers();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) lt::BarChart* linetick_make_bar_chart(
    const QString& title, QWidget* parent) {
    return new QtBarChart(title, parent);
}
static_assert(std::is_same_v<decltype(&linetick_make_bar_chart), lt::MakeBarChart>);
