#pragma once
// The tariff tables: which day class a weekday belongs to, and which band an hour
// falls in. Keys are the texts the classifier writes into its hidden fields.
#include <QString>
#include <optional>

namespace lt::meter {

struct DayRow {
    QString name;      // "Sunday" ... "Saturday"
    QString dayClass;  // "Weekend" or "WeekDay"
};

// The row for a day number "1" (Sunday) ... "7" (Saturday); nothing for any other text.
std::optional<DayRow> DayByNumber(const QString& dayNumber);

// "Peak" for "8" ... "17", "Off-Peak" for "0" ... "7" and "18" ... "23", nothing otherwise.
std::optional<QString> BandByHour(const QString& hourNumber);

}  // namespace lt::meter
