/*
 * Turns texts of pence into whole amounts through NumberOr0 and Int, then back into text.
 */
#include "meter/bill.h"

#include "meter/session_cost.h"
#include "settings/number_text.h"

namespace lt::meter {

QString TotalPounds(const QString& totalPence) {
    const QString pounds = Text(Int(NumberOr0(totalPence) / 100));
    if (pounds == QLatin1String("0") && totalPence != QLatin1String("0"))
        return QStringLiteral("1");
    return pounds;
}

QString WholePence(const QString& sessionCost) {
    return Text(Int(NumberOr0(sessionCost)));
}

QString AddSession(const QString& storedTotal, const QString& sessionCost) {
    // Each side is rounded down before adding: 10 and 5.7 give 15.
    return Text(Int(NumberOr0(storedTotal)) + Int(NumberOr0(sessionCost)));
}

}  // namespace lt::meter
