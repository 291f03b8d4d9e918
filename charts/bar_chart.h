#pragma once
// The bar chart of the call history as the charts module makes it. The module is loaded
// when the first chart is wanted, so that the program's start does not load Qt Charts.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QWidget;

namespace lt {

class BarChart {
  public:
    virtual ~BarChart() = default;
    // The chart as a widget; the parent it was made under owns it.
    virtual QWidget* Widget() = 0;
    // A bar per name, as high as its pence, under the title.
    virtual void Show(const QString& title, const QStringList& names,
                      const std::vector<std::int64_t>& pence) = 0;
};

// The module's one entry point: a chart under parent, titled (and named for screen
// readers) title until it is first shown.
using MakeBarChart = BarChart* (*)(const QString& title, QWidget* parent);
inline constexpr char kMakeBarChartSymbol[] = "linetick_make_bar_chart";
// The module's file name, in its folder.
inline constexpr char kChartsModule[] = "linetick-charts.so";

}  // namespace lt
