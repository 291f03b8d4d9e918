#include "meter/tariff_bands.h"

#include <array>

namespace lt::meter {

// Looked up on every tick: the texts are built once and handed out as shared copies.

std::optional<DayRow> DayByNumber(const QString& dayNumber) {
    static const std::array<DayRow, 7> days{{
        {QStringLiteral("Sunday"), QStringLiteral("Weekend")},
        {QStringLiteral("Monday"), QStringLiteral("WeekDay")},
        {QStringLiteral("Tuesday"), QStringLiteral("WeekDay")},
        {QStringLiteral("Wednesday"), QStringLiteral("WeekDay")},
        {QStringLiteral("Thursday"), QStringLiteral("WeekDay")},
        {QStringLiteral("Friday"), QStringLiteral("WeekDay")},
        {QStringLiteral("Saturday"), QStringLiteral("Weekend")},
    }};
    // Exactly one digit from "1" to "7".
    if (dayNumber.size() != 1 || dayNumber[0] < u'1' || dayNumber[0] > u'7') return std::nullopt;
    return days[static_cast<std::size_t>(dayNumber[0].unicode() - u'1')];
}

std::optional<QString> BandByHour(const QString& hourNumber) {
    // Exactly the text of a whole hour: "0" ... "23", no sign, blank or leading zero.
    const qsizetype n = hourNumber.size();
    if (n < 1 || n > 2) return std::nullopt;
    int hour = 0;
    for (const QChar c : hourNumber) {
        if (c < u'0' || c > u'9') return std::nullopt;
        hour = hour * 10 + (c.unicode() - u'0');
    }
    if ((n == 2 && hourNumber[0] == u'0') || hour > 23) return std::nullopt;
    // The same hours for both day classes: peak from 08:00 to 17:59.
    static const QString peak = QStringLiteral("Peak");
    static const QString offPeak = QStringLiteral("Off-Peak");
    return hour >= 8 && hour <= 17 ? peak : offPeak;
}

}  // namespace lt::meter
