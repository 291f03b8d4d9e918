#include "platform/program.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/instance_lock.h"
#include "platform/seams.h"

namespace lt {

std::string QuotedProgramPath(const std::string& folder, const std::string& name) {
    return "\"" + folder + "/" + name + "\"";
}

std::string ProgramPath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return QuotedProgramPath(".", "linetick");
    return QuotedProgramPath(exe.parent_path().string(), exe.filename().string());
}

void EndAtOnce(int status) {
    const Seams* seams = CurrentSeams();
    if (seams && seams->endProgram) {
        seams->endProgram(status);
        return;
    }
    // Let go of the hive's lock, so that the next start finds it free, not stale.
    if (InstanceLock* lock = InstanceLock::Current()) lock->Release();
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace lt
