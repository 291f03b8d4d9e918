#pragma once
// Loading the charts module, once, on the first chart.
#include <QString>

#include "charts/bar_chart.h"

namespace lt {

// The module's maker of charts, or nothing when the module cannot be loaded; why then
// says what went wrong.
MakeBarChart BarChartMaker(QString* why = nullptr);

}  // namespace lt
