// The meter's bounds on a rate and a discount, however they reached the hive (Bill
// Options, sqlite3, a .reg import): outside them a value prices at 0, and no call ever
// costs less than nothing or leaves the bill off whole pence.
#include "meter/session_cost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "meter/bill.h"
#include "settings/number_text.h"

namespace {

using lt::meter::PriceTick;
using lt::meter::TickPrice;

using CostSettings = std::map<QString, QString>;

TickPrice Price(const QString& callType, const QString& minutes, const QString& previous,
                const CostSettings& costs) {
    return PriceTick(callType, minutes, previous, [&costs](const lt::Setting& setting) {
        const auto it = costs.find(lt::ToQString(setting.key));
        return it == costs.end() ? QString() : it->second;
    });
}

const QString kLongNumber = QString(32, '0') + "4";  // 33 characters: no rate is that long

struct RateCase {
    const char* name;
    QString rate;
    const char* perMinute;  // the cost after one minute, discount off
    bool refused;
};

TEST(SessionCost, RateBoundsGiveThePricePerMinute) {
    const RateCase cases[] = {
        {"Default", "4", "4", false},
        {"Free", "0", "0", false},
        {"Highest", "10000", "10000", false},
        {"HighestInExponentForm", "1e4", "10000", false},
        {"DecimalComma", "2,5", "2", false},  // weekday minutes are floored
        {"ThirtyTwoCharacters", QString(31, '0') + "4", "4", false},
        {"JustAboveTheHighest", "10000.5", "0", true},
        {"Huge", "1e308", "0", true},
        {"Negative", "-1", "0", true},
        {"ThirtyThreeCharacters", kLongNumber, "0", true},
        {"Letters", "abc", "0", true},
        {"Missing", "", "0", true},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TickPrice p = Price("WeekDay-Peak", "1", "0", {{"WDP", c.rate}, {"Percent", "0"}});
        EXPECT_EQ(p.cost, c.perMinute);
        EXPECT_EQ(p.unparsable, c.refused ? "WDP=" + c.rate : QString());
    }
}

struct DiscountCase {
    const char* name;
    QString percent;
    const char* cost;  // ten minutes at 4p after a previous tick of 30p
    bool refused;
};

TEST(SessionCost, DiscountBoundsGiveTheDiscountedPrice) {
    const DiscountCase cases[] = {
        {"None", "0", "40", false},
        {"Half", "50", "25", false},
        {"Whole", "100", "10", false},
        {"Fraction", "12.5", "36.25", false},
        {"DecimalComma", "12,5", "36.25", false},
        {"Negative", "-5", "0", true},
        {"JustAboveAHundred", "100.5", "0", true},
        {"TwoHundredAndFifty", "250", "0", true},
        {"ThirtyThreeCharacters", QString(31, '0') + "10", "0", true},
        {"Letters", "abc", "0", true},
        {"Missing", "", "0", true},
    };
    for (const DiscountCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TickPrice p = Price("WeekDay-Peak", "10", "30",
                                  {{"WDP", "4"}, {"Percent", "1"}, {"PercentDis", c.percent}});
        EXPECT_EQ(p.cost, c.cost);
        EXPECT_EQ(p.unparsable, c.refused ? "PercentDis=" + c.percent : QString());
    }
}

// A call as the session clock runs it: each tick prices the minutes so far from the
// previous tick's cost, and the dropped line adds the whole pence to the bill.
class Call {
  public:
    Call(const char* callType, CostSettings costs)
        : callType_(QString::fromLatin1(callType)), costs_(std::move(costs)) {}

    void Tick() {
        ++seconds_;
        cost_ = Price(callType_, lt::Text(seconds_ / 60.0), cost_, costs_).cost;
    }
    void Set(const char* key, const QString& text) { costs_[QString::fromLatin1(key)] = text; }
    const QString& Cost() const { return cost_; }

  private:
    QString callType_;
    CostSettings costs_;
    double seconds_ = 0;
    QString cost_ = QStringLiteral("0");
};

void ExpectAWholeBill(const QString& cost) {
    const QString total = lt::meter::AddSession("0", cost);
    const std::optional<double> pence = lt::Parse(total);
    ASSERT_TRUE(pence.has_value()) << total.toStdString();
    EXPECT_GE(*pence, 0);
    EXPECT_EQ(*pence, std::trunc(*pence));
    EXPECT_LT(*pence, 1e15);  // written without an exponent, so exact
}

TEST(SessionCost, NoCallCostsLessThanNothing) {
    const QString rates[] = {"4", "10000", "10000.5", "1e308", "-1", kLongNumber, "abc", "2,5"};
    const QString discounts[] = {"-5", "0", "10", "100", "250", "abc"};
    // Weekday products are floored before the discount, weekend ones are not.
    const std::pair<const char*, const char*> bands[] = {{"WeekDay-Peak", "WDP"},
                                                         {"Weekend-Peak", "WE"}};
    for (const auto& [callType, key] : bands) {
        for (const QString& rate : rates) {
            for (const QString& discount : discounts) {
                SCOPED_TRACE(std::string(callType) + " rate " + rate.toStdString() + " discount " +
                             discount.toStdString());
                Call call(callType, {{key, rate}, {"Percent", "1"}, {"PercentDis", discount}});
                for (int s = 1; s <= 300; ++s) {
                    // Lowered during the call: the discount of the dearer previous tick
                    // must not turn into a refund.
                    if (s == 181) call.Set(key, "1");
                    call.Tick();
                    ASSERT_GE(lt::meter::NumberOr0(call.Cost()), 0) << s;
                }
                ExpectAWholeBill(call.Cost());
            }
        }
    }
}

TEST(SessionCost, ALoweredRateNeverMakesTheCallPayBack) {
    Call call("WeekDay-Peak", {{"WDP", "10"}, {"Percent", "1"}, {"PercentDis", "50"}});
    for (int s = 0; s < 60; ++s) call.Tick();
    EXPECT_EQ(call.Cost(), "7");
    call.Set("WDP", "1");
    call.Tick();  // 1p for the minutes so far, less half of the 7 whole pence before
    EXPECT_EQ(call.Cost(), "0");
    call.Tick();
    EXPECT_EQ(call.Cost(), "1");
}

}  // namespace
