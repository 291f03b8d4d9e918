// linetick-calls: lists and exports Linetick's call history, reading the hive read-only.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/xdg_paths.h"
#include "tools/calls_commands.h"

// Gives Run the arguments, the hive's path and the current time, and returns its result as the
// exit status; a standard exception becomes one line on standard error and status 1.
int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        const lt::LocalTime now = lt::SystemNow();
        return lt::callstool::Run(args, lt::HivePath(), *now.utc, now.utcOffset, std::cout,
                                  std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "linetick-calls: " << e.what() << "\n";
        return 1;
    }
}
