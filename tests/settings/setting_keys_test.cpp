// The table of settings: what the hive's rules ask of the names in it.
#include "settings/setting_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace {

using lt::Setting;

std::string Named(const Setting& s) {
    return std::string(s.section) + "/" + std::string(s.key);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

TEST(SettingKeys, EverySectionIsOneOfTheThree) {
    const std::set<std::string_view> sections{"Options", "Costs", "Colours"};
    for (const Setting& s : lt::keys::kAll) EXPECT_TRUE(sections.contains(s.section)) << Named(s);
}

// The hive compares names without regard to case: two such entries would be one value.
TEST(SettingKeys, NoTwoEntriesNameTheSameValue) {
    const auto& all = lt::keys::kAll;
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE(SameIgnoringCase(all[i].section, all[j].section) &&
                         SameIgnoringCase(all[i].key, all[j].key))
                << Named(all[i]) << " and " << Named(all[j]);
}

// A default is stored as it stands, and a missing value reads as the empty text: an
// empty default would be no default at all.
TEST(SettingKeys, EveryFirstRunDefaultIsAText) {
    for (const Setting& s : lt::keys::kFirstRunDefaults)
        EXPECT_FALSE(s.firstRun.value_or("").empty()) << Named(s);
}

}  // namespace
