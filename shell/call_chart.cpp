// The call history's bar charts: what they show, handed to the charts module to draw.
#include "shell/call_chart.h"

#include <QLabel>
#include <QVBoxLayout>

#include "charts/bar_chart.h"
#include "charts/chart_module.h"

namespace lt {

CallChart::CallChart(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QString why;
    if (const MakeBarChart make = BarChartMaker(&why)) {
        bars_ = make(title, this);
        layout->addWidget(bars_->Widget());
        return;
    }
    // The table and its totals hold the same figures.
    auto* missing =
        new QLabel(QStringLiteral("%1: the charts cannot be shown (%2).").arg(title, why), this);
    missing->setWordWrap(true);
    missing->setAlignment(Qt::AlignCenter);
    layout->addWidget(missing);
}

void CallChart::Show(const QString& title, const QStringList& names,
                     const std::vector<std::int64_t>& pence) {
    if (title == title_ && names == names_ && pence == pence_) return;
    title_ = title;
    names_ = names;
    pence_ = pence;
    if (bars_) bars_->Show(title, names, pence);
}

}  // namespace lt
