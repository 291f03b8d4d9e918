#pragma once
// The total bill's arithmetic: whole pence stored as text, shown also in pounds.
#include <QString>

namespace lt::meter {

// Whole pounds beside a total in pence: rounded down, but at least "1" for any total
// other than exactly "0", so a few pence never show as nothing.
QString TotalPounds(const QString& totalPence);

// A session cost in whole pence, rounded down; a text that does not parse counts as 0.
QString WholePence(const QString& sessionCost);

// The stored total after adding a session: the whole pence of both. A total that does
// not parse counts as 0, so the session is never lost.
QString AddSession(const QString& storedTotal, const QString& sessionCost);

}  // namespace lt::meter
