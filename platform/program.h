#pragma once
// The running program: its path for the start-at-logon entry, and ending at once.
#include <string>

namespace lt {
// The folder of the running file, "/", the file's name, all in double quotes.
// A folder that ends in "/" gives a doubled separator, as it stands.
std::string ProgramPath();
// The same from given parts, for tests.
std::string QuotedProgramPath(const std::string& folder, const std::string& name);

// Ends the process without running any window's unload handler; what is committed
// to the hive is already on disk. Under test the seam records the call and returns,
// so callers return straight after it.
void EndAtOnce(int status = 0);
}  // namespace lt
