#pragma once
#include "settings/settings_store.h"

namespace lt::bench {

// A hive as a finished first run leaves it, with the usual rates, or with rate for
// every band (60 makes every second online cost a penny).
inline void SeedNormalStart(const QString& showCost = "0", const QString& rate = {}) {
    const struct {
        const char *section, *key, *value;
    } seed[] = {{"Options", "First", "1"},    {"Costs", "FWC", "0"},        {"Costs", "AFC", "0"},
                {"Costs", "WE", "1"},         {"Costs", "WDP", "4"},        {"Costs", "WDO", "1.5"},
                {"Colours", "Auto", "0"},     {"Options", "Preload", "0"},  {"Colours", "FC", "0"},
                {"Colours", "FBC", "12632256"}, {"Costs", "Total", "0"},    {"Options", "Override", "0"},
                {"Costs", "Percent", "0"},    {"Costs", "PercentDis", "0"}, {"Options", "Usepass", "0"},
                {"Options", "amion", "0"}};
    for (const auto& s : seed) SettingsStore::Save(s.section, s.key, s.value);
    SettingsStore::Save("Costs", "ShowCost", showCost);
    if (!rate.isEmpty())
        for (const char* band : {"WE", "WDP", "WDO"}) SettingsStore::Save("Costs", band, rate);
}

}  // namespace lt::bench
