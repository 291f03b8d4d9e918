// The History key's values, through the same registry routines as every other setting.
#include "settings/history_settings.h"

#include <cmath>
#include <string>
#include <variant>

#include "settings/number_text.h"
#include "settings/reg1.h"

namespace lt {
namespace {

const std::string kKeyPath(history_keys::kKey);

// A whole number the text holds, if any.
std::optional<double> Whole(const QString& text) {
    const std::optional<double> n = Parse(text);
    if (!n || *n != std::floor(*n)) return std::nullopt;
    return n;
}

}  // namespace

QString HistorySettings::Get(const HistorySetting& setting) {
    const Reg1::Value v = Reg1::FetchValue(HKEY_CURRENT_USER, kKeyPath, std::string(setting.name));
    if (const auto* s = std::get_if<std::string>(&v)) return QString::fromStdString(*s);
    if (const auto* n = std::get_if<std::int32_t>(&v)) return QString::number(*n);
    return QString();
}

void HistorySettings::Save(const HistorySetting& setting, const QString& text) {
    Reg1::EnsureKey(HKEY_CURRENT_USER, kKeyPath);
    Reg1::StoreValue(HKEY_CURRENT_USER, kKeyPath, std::string(setting.name), text.toStdString(),
                     REG_SZ);
}

int HistorySettings::BillingDay() {
    return BillingDayOf(Get(history_keys::kBillingDay));
}

int HistorySettings::BillingDayOf(const QString& text) {
    const std::optional<double> day = Whole(text);
    return day && *day >= 1 && *day <= 28 ? static_cast<int>(*day) : 1;
}

std::optional<std::int64_t> HistorySettings::BudgetPence() {
    const std::optional<double> pence = Whole(Get(history_keys::kBudgetPence));
    // Beyond 2^53 a double no longer holds every whole number.
    if (!pence || *pence < 0 || *pence > 9007199254740992.0) return std::nullopt;
    return static_cast<std::int64_t>(*pence);
}

}  // namespace lt
