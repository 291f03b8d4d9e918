#include "meter/tariff_bands.h"

#include <array>

namespace lt::meter {

std::optional<DayRow> DayByNumber(const QString& dayNumber) {
    struct Row {
        const char* number;
        const char* name;
        const char* dayClass;
    };
    static constexpr std::array<Row, 7> days{{
        {"1", "Sunday", "Weekend"},
        {"2", "Monday", "WeekDay"},
        {"3", "Tuesday", "WeekDay"},
        {"4", "Wednesday", "WeekDay"},
        {"5", "Thursday", "WeekDay"},
        {"6", "Friday", "WeekDay"},
        {"7", "Saturday", "Weekend"},
    }};
    for (const Row& row : days) {
        if (dayNumber == QLatin1String(row.number))
            return DayRow{QString::fromLatin1(row.name), QString::fromLatin1(row.dayClass)};
    }
    return std::nullopt;
}

std::optional<QString> BandByHour(const QString& hourNumber) {
    // The same hours for both day classes: peak from 08:00 to 17:59.
    for (int hour = 0; hour < 24; ++hour) {
        if (hourNumber == QString::number(hour))
            return hour >= 8 && hour <= 17 ? QStringLiteral("Peak") : QStringLiteral("Off-Peak");
    }
    return std::nullopt;
}

}  // namespace lt::meter
