#pragma once
// Pricing of one tick of the session clock, from the texts the meter keeps.
#include <QString>
#include <functional>
#include <optional>

#include "settings/setting_keys.h"

namespace lt::meter {

// The number in a field, or 0 when its text does not parse.
double NumberOr0(const QString& text);

// The bounds a stored rate and discount are held to, by Bill Options when they are
// typed and by the meter whenever it prices, since a value can also reach the hive
// through sqlite3 or a .reg import. Pence a minute.
inline constexpr double kMaxRate = 10000;
inline constexpr qsizetype kMaxNumberText = 32;

// A rate from 0 to kMaxRate pence a minute, in at most kMaxNumberText characters;
// nothing for any other text.
std::optional<double> RateIn(const QString& text);
// A discount from 0 to 100 per cent, in at most kMaxNumberText characters; nothing
// for any other text.
std::optional<double> DiscountIn(const QString& text);

struct TickPrice {
    // The session cost text; empty when the call type is none of the four.
    QString cost;
    // A rate or discount that does not parse or lies outside its bounds, as
    // "key=text"; the tick then costs "0".
    QString unparsable;
};

// Prices the minutes so far for the call type. previousCost is the cost of the
// previous tick (the discount is taken from its whole pence). costSetting reads a
// setting of the "Costs" section; it is asked only for what this tick needs. The cost
// is never below 0, even when the rate has dropped during the call.
TickPrice PriceTick(const QString& callType, const QString& minutes, const QString& previousCost,
                    const std::function<QString(const Setting& setting)>& costSetting);

}  // namespace lt::meter
