#pragma once
// Pricing of one tick of the session clock, from the texts the meter keeps.
#include <QString>
#include <functional>

#include "settings/setting_keys.h"

namespace lt::meter {

// The number in a field, or 0 when its text does not parse.
double NumberOr0(const QString& text);

struct TickPrice {
    // The session cost text; empty when the call type is none of the four.
    QString cost;
    // A rate or discount that does not parse, as "key=text"; the tick then costs "0".
    QString unparsable;
};

// Prices the minutes so far for the call type. previousCost is the cost of the
// previous tick (the discount is taken from its whole pence). costSetting reads a
// setting of the "Costs" section; it is asked only for what this tick needs.
TickPrice PriceTick(const QString& callType, const QString& minutes, const QString& previousCost,
                    const std::function<QString(const Setting& setting)>& costSetting);

}  // namespace lt::meter
