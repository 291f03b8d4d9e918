/*
 * Turns the minutes so far into the cost text of one clock tick. PriceTick finds the band of the
 * call type, reads its rate and, if the discount is switched on, takes a share of the previous
 * cost off the product. Rates and discounts pass through NumberWithin, so a bad text gives a cost
 * of "0" and is reported in unparsable.
 */
#include "meter/session_cost.h"

#include <algorithm>
#include <array>

#include "settings/number_text.h"

namespace lt::meter {

double NumberOr0(const QString& text) {
    return Parse(text).value_or(0.0);
}

namespace {

// Both ends of the range are allowed. The length is checked first, so an overlong text is never
// parsed.
std::optional<double> NumberWithin(const QString& text, double highest) {
    if (text.size() > kMaxNumberText) return std::nullopt;
    const std::optional<double> v = Parse(text);
    if (!v || *v < 0 || *v > highest) return std::nullopt;
    return v;
}

}  // namespace

std::optional<double> RateIn(const QString& text) {
    return NumberWithin(text, kMaxRate);
}

std::optional<double> DiscountIn(const QString& text) {
    return NumberWithin(text, 100);
}

TickPrice PriceTick(const QString& callType, const QString& minutes, const QString& previousCost,
                    const std::function<QString(const Setting& setting)>& costSetting) {
    struct Band {
        const char* callType;
        const Setting& rate;
        bool weekday;  // weekday products are floored also with the discount on
    };
    // The call types differ, so at most one row matches; both weekend rows share one rate. With no
    // match the cost stays empty.
    static constexpr std::array<Band, 4> bands{{
        {"WeekDay-Peak", keys::kWDP, true},
        {"WeekDay-Off-Peak", keys::kWDO, true},
        {"Weekend-Peak", keys::kWE, false},
        {"Weekend-Off-Peak", keys::kWE, false},
    }};

    TickPrice price;
    for (const Band& band : bands) {
        if (callType != QLatin1String(band.callType)) continue;
        const QString rateText = costSetting(band.rate);
        // A plain "0" needs no parsing, and the discount settings are not read.
        if (rateText == QLatin1String("0")) {
            price.cost = QStringLiteral("0");
            continue;
        }
        const std::optional<double> rate = RateIn(rateText);
        if (!rate) {
            price.cost = QStringLiteral("0");
            price.unparsable = ToQString(band.rate.key) + '=' + rateText;
            continue;
        }
        // Without a discount, 3 minutes at 3.5 give 10.5, stored as "10".
        const double product = NumberOr0(minutes) * *rate;
        if (costSetting(keys::kPercent) != QLatin1String("1")) {
            price.cost = Text(Int(product));
            continue;
        }
        const QString percentText = costSetting(keys::kPercentDis);
        const std::optional<double> percent = DiscountIn(percentText);
        if (!percent) {
            price.cost = QStringLiteral("0");
            price.unparsable = ToQString(keys::kPercentDis.key) + '=' + percentText;
            continue;
        }
        // The discount is a share of the previous tick's whole pence, carried as text.
        const QString discount = Text(Int(NumberOr0(previousCost)) / 100 * *percent);
        // Below 0 only when the rate was lowered during the call: the discount of the
        // previous tick's dearer pence would then be paid back.
        price.cost =
            Text(std::max(0.0, (band.weekday ? Int(product) : product) - NumberOr0(discount)));
    }
    return price;
}

}  // namespace lt::meter
