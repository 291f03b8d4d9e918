#pragma once
#include "settings/settings_store.h"

namespace lt::bench {

// A hive as a finished first run leaves it, with rates of 60 pence a minute so every
// second online costs a penny.
inline void SeedNormalStart(const QString& showCost = "0") {
    const struct {
        const char *section, *key, *value;
    } seed[] = {{"Options", "First", "1"},    {"Costs", "FWC", "0"},        {"Costs", "AFC", "0"},
                {"Costs", "WE", "60"},        {"Costs", "WDP", "60"},       {"Costs", "WDO", "60"},
                {"Colours", "Auto", "0"},     {"Options", "Preload", "0"},  {"Colours", "FC", "0"},
                {"Colours", "FBC", "12632256"}, {"Costs", "Total", "0"},    {"Options", "Override", "0"},
                {"Costs", "Percent", "0"},    {"Costs", "PercentDis", "0"}, {"Options", "Usepass", "0"},
                {"Options", "amion", "0"}};
    for (const auto& s : seed) SettingsStore::Save(s.section, s.key, s.value);
    SettingsStore::Save("Costs", "ShowCost", showCost);
}

}  // namespace lt::bench
