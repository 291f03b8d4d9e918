#pragma once
// linetick-calls' command line: the call history of the hive, read-only.
//
//   linetick-calls [--month YYYY-MM] [--csv | --json]
//   linetick-calls --all [--csv | --json]
//   linetick-calls --summary
//   linetick-calls --help | --version
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace lt::callstool {

// Runs one command (the arguments after the program's name) on the hive at hivePath,
// with now as the current time (seconds since the epoch, and the local offset then).
// Output goes to out, a failure is one line on err. Returns the exit status: 0 on
// success, else 1.
int Run(const std::vector<std::string>& args, const std::string& hivePath, std::int64_t nowUtc,
        int nowOffset, std::ostream& out, std::ostream& err);

std::string Usage();

}  // namespace lt::callstool
