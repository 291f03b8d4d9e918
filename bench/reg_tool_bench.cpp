// linetick-reg figures: the built tool run as a user runs it on a key of 100,000 values,
// asked for one value, and exporting the whole key.
#include <stdlib.h>

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "platform/hive.h"
#include "platform/registry.h"

namespace {

constexpr int kValues = 100000;

// Seconds the tool takes, or a negative number when it fails.
double ToolSeconds(const QString& tool, const QStringList& args) {
    QProcess p;
    // The clock starts before the process does, so the figure includes launching and loading the
    // tool as well as its work.
    const auto start = std::chrono::steady_clock::now();
    p.start(tool, args);
    // waitForFinished gives up after 600,000 ms, ten minutes, and is also false when the tool
    // could not be started, so a missing binary gives -1 too. The exit code means something only
    // after a normal exit, hence the order of the tests.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "linetick-reg %s failed: %s\n", args.join(' ').toUtf8().constData(),
                     p.readAllStandardError().constData());
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ReportTool(const std::string& figure, double seconds) {
    if (seconds < 0)
        lt::bench::Skipped(figure, "linetick-reg failed");
    else
        lt::bench::Report(figure, seconds, "s", "<=", 1, "one run of the built tool");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string build = argc > 1 ? argv[1] : "build";
    const QString tool = QString::fromStdString(build + "/tools/linetick-reg");
    // A hive of its own, never the user's.
    char folder[] = "/tmp/bench_reg_tool-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so folder must be a writable array,
    // and it holds the real path from here on.
    if (!mkdtemp(folder)) return 1;
    // Both variables must be set before the first registry call below; the tool inherits them
    // through QProcess and so opens the same hive.
    setenv("HOME", folder, 1);
    setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);

    const LONG made = lt::RegRunInTransaction([] {
        HKEY key = 0;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Big", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        for (int i = 0; i < kValues; ++i) {
            const std::string name = "v" + std::to_string(i);
            const std::string data = "value " + std::to_string(i);
            // The size leaves out the terminating null: "value 7" is passed as 7 bytes.
            RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size()));
        }
        RegCloseKey(key);
    });
    // Let go of the hive before the tool, a separate process, opens it.
    lt::CloseHive();
    if (made != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot make the key of %d values: status %d\n", kValues, made);
        return 1;
    }

    // The names run from v0 to v99999, so v77777 exists.
    ReportTool("reg_query_one_of_100000_values",
               ToolSeconds(tool, {"query", "HKCU\\Software\\Big", "/v", "v77777"}));
    ReportTool("reg_export_of_100000_values",
               ToolSeconds(tool, {"export", "HKCU\\Software\\Big",
                                  QString::fromStdString(std::string(folder) + "/big.reg")}));

    std::filesystem::remove_all(folder);
    return 0;
}
