#pragma once
// Every setting the program keeps, named once: its section, its key and what a first run stores.
#include <QString>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lt {

struct Setting {
    std::string_view section;
    std::string_view key;
    // What the first run stores; nothing for a setting the first run leaves missing.
    std::optional<std::string_view> firstRun;

    friend constexpr auto operator<=>(const Setting&, const Setting&) = default;
};

// A name or a default of the table as Qt text.
inline QString ToQString(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

namespace keys {

inline constexpr std::string_view kOptions = "Options";
inline constexpr std::string_view kCosts = "Costs";
inline constexpr std::string_view kColours = "Colours";

// In the order a first run writes them.
inline constexpr Setting kFirst{kOptions, "First", "0"};
inline constexpr Setting kFWC{kCosts, "FWC", "0"};
inline constexpr Setting kAFC{kCosts, "AFC", "0"};
inline constexpr Setting kWE{kCosts, "WE", "1"};
inline constexpr Setting kWDP{kCosts, "WDP", "4"};
inline constexpr Setting kWDO{kCosts, "WDO", "1.5"};
inline constexpr Setting kAuto{kColours, "Auto", "0"};
inline constexpr Setting kPreload{kOptions, "Preload", "1"};
inline constexpr Setting kAL{kOptions, "AL", "1"};
inline constexpr Setting kFC{kColours, "FC", "0"};
inline constexpr Setting kFBC{kColours, "FBC", "12632256"};
inline constexpr Setting kTotal{kCosts, "Total", "0"};
inline constexpr Setting kOverride{kOptions, "Override", "0"};
inline constexpr Setting kShowCost{kCosts, "ShowCost", "1"};
inline constexpr Setting kPercent{kCosts, "Percent", "0"};
inline constexpr Setting kPercentDis{kCosts, "PercentDis", "0"};
inline constexpr Setting kUsepass{kOptions, "Usepass", "0"};

// Missing until something else writes them.
inline constexpr Setting kAmion{kOptions, "amion", std::nullopt};
inline constexpr Setting kGocode{kOptions, "gocode", std::nullopt};
inline constexpr Setting kWEOld{kCosts, "WE_old", std::nullopt};
inline constexpr Setting kWDPOld{kCosts, "WDP_old", std::nullopt};
inline constexpr Setting kWDOOld{kCosts, "WDO_old", std::nullopt};
// A stored total that could not be read, kept as it was when a session add replaced it.
inline constexpr Setting kTotalUnreadable{kCosts, "TotalUnreadable", std::nullopt};

inline constexpr std::array kAll{
    kFirst,   kFWC,   kAFC,    kWE,    kWDP,      kWDO,      kAuto,           kPreload,
    kAL,      kFC,    kFBC,    kTotal, kOverride, kShowCost, kPercent,        kPercentDis,
    kUsepass, kAmion, kGocode, kWEOld, kWDPOld,   kWDOOld,   kTotalUnreadable};

namespace detail {
consteval std::size_t CountFirstRunDefaults() {
    std::size_t n = 0;
    for (const Setting& s : kAll) n += s.firstRun ? 1 : 0;
    return n;
}
}  // namespace detail

// The settings a first run stores, in the order it stores them.
inline constexpr std::array<Setting, detail::CountFirstRunDefaults()> kFirstRunDefaults = [] {
    std::array<Setting, detail::CountFirstRunDefaults()> defaults{};
    std::size_t n = 0;
    for (const Setting& s : kAll)
        if (s.firstRun) defaults[n++] = s;
    return defaults;
}();

// Where a setting comes in kFirstRunDefaults; does not compile for one without a default.
consteval std::size_t FirstRunPosition(const Setting& setting) {
    for (std::size_t i = 0; i < kFirstRunDefaults.size(); ++i)
        if (kFirstRunDefaults[i] == setting) return i;
    throw "not written by a first run";
}

// A whole-number default as a number; does not compile for any other default.
consteval std::uint32_t FirstRunNumber(const Setting& setting) {
    const std::string_view text = setting.firstRun.value();
    if (text.empty()) throw "no number";
    std::uint32_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') throw "not a whole number";
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

}  // namespace keys
}  // namespace lt
