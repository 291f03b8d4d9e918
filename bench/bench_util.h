#pragma once
// What every benchmark shares: one JSON line per figure, and a hive seeded as a
// finished first run leaves it.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lt::bench {

inline int Seconds(int fallback) {
    const char* v = std::getenv("BENCH_SECONDS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// {"figure":..., "value":..., "unit":..., "target":"<= 0.3", "met":true}
inline void Report(const std::string& figure, double value, const std::string& unit, const char* op,
                   double target, const std::string& note = {}) {
    const bool met = std::string(op) == "<=" ? value <= target : value >= target;
    std::printf(
        "{\"figure\":\"%s\",\"value\":%.4g,\"unit\":\"%s\",\"target\":\"%s "
        "%g\",\"met\":%s%s%s%s}\n",
        figure.c_str(), value, unit.c_str(), op, target, met ? "true" : "false",
        note.empty() ? "" : ",\"note\":\"", note.c_str(), note.empty() ? "" : "\"");
    std::fflush(stdout);
}

inline void Skipped(const std::string& figure, const std::string& why) {
    std::printf("{\"figure\":\"%s\",\"skipped\":\"%s\"}\n", figure.c_str(), why.c_str());
    std::fflush(stdout);
}

}  // namespace lt::bench
