// The processes holding locks on a file, read from /proc/locks.
#include "platform/lock_holders.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace lt {

std::vector<pid_t> LockHolders(dev_t device, ino_t inode) {
    // Lines read "1: POSIX  ADVISORY  READ 4242 fe:00:10953458 1073741826 1073742335";
    // a process waiting for a lock has "->" after the number, and holds nothing yet.
    std::vector<pid_t> holders;
    std::ifstream table("/proc/locks");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        if (!(fields >> number >> kind) || kind == "->") continue;
        if (!(fields >> mode >> access >> pid >> file)) continue;
        const std::size_t first = file.find(':');
        const std::size_t second = file.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        char* end = nullptr;
        const unsigned long major = std::strtoul(file.c_str(), &end, 16);
        const unsigned long minor = std::strtoul(file.c_str() + first + 1, &end, 16);
        const unsigned long long ino = std::strtoull(file.c_str() + second + 1, &end, 10);
        if (major != ::major(device) || minor != ::minor(device) || ino != inode) continue;
        const auto holder = static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10));
        if (std::find(holders.begin(), holders.end(), holder) == holders.end())
            holders.push_back(holder);
    }
    return holders;
}

}  // namespace lt
