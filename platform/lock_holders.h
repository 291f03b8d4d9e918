#pragma once
// Which processes hold record locks on a file, from the kernel's table of locks.
#include <sys/types.h>

#include <vector>

namespace lt {

// The processes holding a lock on the file (device, inode), this one included; empty
// when none does or the table cannot be read. The file itself is never opened, so the
// locks this process holds on it stay as they are (closing any descriptor of a file
// drops them all).
std::vector<pid_t> LockHolders(dev_t device, ino_t inode);

}  // namespace lt
