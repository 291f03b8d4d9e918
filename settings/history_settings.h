#pragma once
// The call history's own settings, apart from the program's three sections, under
// HKEY_CURRENT_USER\Software\Linetick\History: named once here, kept through Reg1.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lt {

struct HistorySetting {
    std::string_view name;
    friend constexpr bool operator==(const HistorySetting&, const HistorySetting&) = default;
};

namespace history_keys {

inline constexpr std::string_view kKey = "Software\\Linetick\\History";

// The day of the month each month of the bill starts on, 1 to 28; 1 when missing.
inline constexpr HistorySetting kBillingDay{"BillingDay"};
// The monthly budget in whole pence; missing or empty: none.
inline constexpr HistorySetting kBudgetPence{"BudgetPence"};
// The budget thresholds already announced in the month they were announced in.
inline constexpr HistorySetting kNotified{"Notified"};

inline constexpr std::array kAll{kBillingDay, kBudgetPence, kNotified};

}  // namespace history_keys

class HistorySettings {
  public:
    // The stored text (a number stored as REG_DWORD as its decimal text); the empty
    // text when the value or the key is missing.
    static QString Get(const HistorySetting& setting);
    // Creates the key when missing and writes the text as REG_SZ.
    static void Save(const HistorySetting& setting, const QString& text);

    // The billing day the store holds, and the one a stored text gives: a whole number
    // from 1 to 28, anything else counts as 1.
    static int BillingDay();
    static int BillingDayOf(const QString& text);
    // The budget the store holds: whole pence, none for an empty or unusable text.
    static std::optional<std::int64_t> BudgetPence();
};

}  // namespace lt
