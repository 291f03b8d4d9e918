#pragma once
// A hive as a finished first run leaves it (usual rates, the session cost shown),
// plus the given settings. For the whole-program tests and the benchmarks.
#include <QString>
#include <map>

#include "settings/settings_store.h"

namespace lt::test {

inline void SeedNormalStart(const std::map<Setting, QString>& extra = {}) {
    const struct {
        Setting setting;
        const char* value;
    } seed[] = {{keys::kFirst, "1"},      {keys::kFWC, "0"},     {keys::kAFC, "0"},
                {keys::kWE, "1"},         {keys::kWDP, "4"},     {keys::kWDO, "1.5"},
                {keys::kAuto, "0"},       {keys::kPreload, "0"}, {keys::kFC, "0"},
                {keys::kFBC, "12632256"}, {keys::kTotal, "0"},   {keys::kOverride, "0"},
                {keys::kShowCost, "1"},   {keys::kPercent, "0"}, {keys::kPercentDis, "0"},
                {keys::kUsepass, "0"},    {keys::kAmion, "0"}};
    for (const auto& s : seed) SettingsStore::Save(s.setting, s.value);
    for (const auto& [setting, value] : extra) SettingsStore::Save(setting, value);
}

}  // namespace lt::test
