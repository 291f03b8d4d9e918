#pragma once
// What every benchmark shares: one JSON line per figure, with the anchor's figure beside
// those that have one, and what a process costs as /proc tells it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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

// One figure beside the anchor's, measured at the same time in the same X server:
// met when the figure is within target and, where given, within ratioTarget times the
// anchor's. The machine's core count goes with it.
inline void ReportBeside(const std::string& figure, double value, double anchor,
                         const std::string& unit, double target,
                         std::optional<double> ratioTarget = std::nullopt) {
    const double ratio = anchor > 0 ? value / anchor : 0;
    const bool met = value <= target && (!ratioTarget || ratio <= *ratioTarget);
    char ratioText[64] = "";
    if (ratioTarget) std::snprintf(ratioText, sizeof ratioText, ", <= %g x anchor", *ratioTarget);
    std::printf(
        "{\"figure\":\"%s\",\"value\":%.4g,\"unit\":\"%s\",\"anchor\":%.4g,\"ratio\":%.3g,"
        "\"target\":\"<= %.3g%s\",\"met\":%s,\"cores\":%ld}\n",
        figure.c_str(), value, unit.c_str(), anchor, ratio, target, ratioText,
        met ? "true" : "false", sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);
}

// What a process has cost so far, thread by thread (Qt reads its X connection in a thread
// of its own): time on a CPU, and voluntary context switches, each of which is one wake-up.
struct Cost {
    double cpuSeconds = 0;
    long voluntary = 0;
};

struct ProcUsage {
    std::map<long, Cost> threads;
};

// leaving out the thread skip (the one measuring, when it is one of the process's own).
inline ProcUsage Usage(long pid, long skip = 0) {
    ProcUsage u;
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const long tid = std::atol(name.c_str());
        if (tid == 0 || tid == skip) continue;
        const std::string task = it->path().string();
        Cost& c = u.threads[tid];
        std::ifstream schedstat(task + "/schedstat");
        double ns = 0;
        if (schedstat >> ns) c.cpuSeconds = ns / 1e9;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                c.voluntary = std::stol(line.substr(24));
    }
    return u;
}

// What the threads cost from before to after, summed: a thread made in between counts
// whole, and one that ended in between, whose cost /proc no longer tells, counts nothing.
inline Cost Between(const ProcUsage& before, const ProcUsage& after) {
    Cost sum;
    for (const auto& [tid, now] : after.threads) {
        const auto then = before.threads.find(tid);
        const Cost start = then == before.threads.end() ? Cost{} : then->second;
        sum.cpuSeconds += now.cpuSeconds - start.cpuSeconds;
        sum.voluntary += now.voluntary - start.voluntary;
    }
    return sum;
}

inline void Skipped(const std::string& figure, const std::string& why) {
    std::printf("{\"figure\":\"%s\",\"skipped\":\"%s\"}\n", figure.c_str(), why.c_str());
    std::fflush(stdout);
}

}  // namespace lt::bench
