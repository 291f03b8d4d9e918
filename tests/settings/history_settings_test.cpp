// The call history's settings: kept under their own key, read with the same rules for a
// text and a number, and a billing day or budget that cannot be used counts as none.
#include "settings/history_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/hive.h"
#include "settings/reg1.h"
#include "settings/settings_store.h"

namespace {

using lt::HistorySettings;
namespace history_keys = lt::history_keys;

// GoogleTest builds a new fixture object for each test, so the destructor closes the hive after
// each one, whether its checks passed or failed.
class HistorySettingsTest : public testing::Test {
  protected:
    ~HistorySettingsTest() override { lt::CloseHive(); }
};

// The values are read back through Reg1 with the full path spelled out. Reading them through
// HistorySettings would not notice a wrong key that its saving and reading share.
TEST_F(HistorySettingsTest, TheyLiveUnderTheirOwnKeyAndNotInTheProgramsSections) {
    HistorySettings::Save(history_keys::kBillingDay, "15");
    HistorySettings::Save(history_keys::kBudgetPence, "250");
    HistorySettings::Save(history_keys::kNotified, "2027-01 80");
    for (const auto& [setting, text] :
         {std::pair{history_keys::kBillingDay, "15"}, std::pair{history_keys::kBudgetPence, "250"},
          std::pair{history_keys::kNotified, "2027-01 80"}}) {
        const std::string name(setting.name);
        EXPECT_EQ(Reg1::FetchValue(HKEY_CURRENT_USER, "Software\\Linetick\\History", name),
                  Reg1::Value(std::string(text)))
            << name;
        // SettingsStore gives an empty text for a missing value, so emptiness here means that the
        // name did not also land in a program section.
        for (const char* section : {"Options", "Costs", "Colours"})
            EXPECT_TRUE(lt::SettingsStore::Get(section, QString::fromStdString(name)).isEmpty())
                << section << "/" << name;
    }
}

struct DayCase {
    std::optional<Reg1::Value> stored;  // nothing: missing
    int billingDay;
    const char* why;
};

// A text and a number go by the same rule: a whole number from 1 to 28 is taken, and everything
// else in the table falls back to 1 rather than to the nearest limit. So 29 gives 1, not 28.
TEST_F(HistorySettingsTest, ABillingDayFromOneTo28ElseTheFirst) {
    const DayCase cases[] = {
        {std::nullopt, 1, "missing"},
        {std::string("15"), 15, "a text"},
        {std::int32_t{12}, 12, "a REG_DWORD, as linetick-reg /t REG_DWORD stores it"},
        {std::string("1"), 1, "the first"},
        {std::string("28"), 28, "the last allowed"},
        {std::string("29"), 1, "past the shortest February"},
        {std::string("0"), 1, "no such day"},
        {std::string("-3"), 1, "below the first"},
        {std::string("15.5"), 1, "not a whole day"},
        {std::string("15,0"), 15, "a whole day written with a decimal comma"},
        {std::string("fifteen"), 1, "not a number"},
        {std::string(""), 1, "empty"},
    };
    for (const DayCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Without this the value of the case before would still be there, and the "missing" case
        // would depend on its place in the table.
        Reg1::RemoveValue(HKEY_CURRENT_USER, "Software\\Linetick\\History", "BillingDay");
        if (c.stored) {
            // StoreValue writes nothing into a missing key, so the key has to exist first.
            Reg1::EnsureKey(HKEY_CURRENT_USER, "Software\\Linetick\\History");
            Reg1::StoreValue(HKEY_CURRENT_USER, "Software\\Linetick\\History", "BillingDay",
                             *c.stored,
                             std::holds_alternative<std::string>(*c.stored) ? REG_SZ : REG_DWORD);
        }
        EXPECT_EQ(HistorySettings::BillingDay(), c.billingDay);
    }
}

// Zero is a real budget and differs from none. "1e3" is whole and reads as 1000, while 1e300 is a
// number too but far beyond 64 bits, so it counts as none.
TEST_F(HistorySettingsTest, ABudgetIsWholePenceOrNone) {
    const struct {
        const char* stored;
        std::optional<std::int64_t> budget;
    } cases[] = {{"", std::nullopt},   {"200", 200},           {"0", 0},
                 {"-5", std::nullopt}, {"2.5", std::nullopt},  {"two pounds", std::nullopt},
                 {"1e3", 1000},        {"1e300", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        HistorySettings::Save(history_keys::kBudgetPence, c.stored);
        EXPECT_EQ(HistorySettings::BudgetPence(), c.budget);
    }
}

}  // namespace
