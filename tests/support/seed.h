#pragma once
// A hive as a finished first run leaves it (usual rates, the session cost shown),
// plus the given settings. For the whole-program tests and the benchmarks.
#include <QString>
#include <map>
#include <utility>

#include "settings/settings_store.h"

namespace lt::test {

inline void SeedNormalStart(const std::map<std::pair<QString, QString>, QString>& extra = {}) {
    const struct {
        const char *section, *key, *value;
    } seed[] = {
        {"Options", "First", "1"},      {"Costs", "FWC", "0"},       {"Costs", "AFC", "0"},
        {"Costs", "WE", "1"},           {"Costs", "WDP", "4"},       {"Costs", "WDO", "1.5"},
        {"Colours", "Auto", "0"},       {"Options", "Preload", "0"}, {"Colours", "FC", "0"},
        {"Colours", "FBC", "12632256"}, {"Costs", "Total", "0"},     {"Options", "Override", "0"},
        {"Costs", "ShowCost", "1"},     {"Costs", "Percent", "0"},   {"Costs", "PercentDis", "0"},
        {"Options", "Usepass", "0"},    {"Options", "amion", "0"}};
    for (const auto& s : seed) SettingsStore::Save(s.section, s.key, s.value);
    for (const auto& [where, value] : extra) SettingsStore::Save(where.first, where.second, value);
}

}  // namespace lt::test
