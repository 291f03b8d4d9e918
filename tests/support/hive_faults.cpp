/*
 * Brings about real failures of writes to the hive and takes them away again, using a sqlite3
 * child process, a mount or an inode flag. Prepare closes the hive, makes its folder and finds out
 * whether the machine allows the fault; Start then sets it off and Clear ends it. The destructor
 * goes through Clear as well, then closes the hive and detaches the mount. Where a step fails, its
 * reason goes into the caller's string.
 */
#include "tests/support/hive_faults.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/hive.h"
#include "platform/xdg_paths.h"
#include "tests/support/test_env.h"

namespace lt::test {
namespace {

// Reads errno, so it has to be called straight after the failing call, before another call can
// overwrite it.
std::string Reason(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

std::string FillerFile(const std::string& folder) {
    return folder + "/filler";
}

// Sets or clears the immutable flag of one file or folder.
int SetFlag(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    int flags = 0;
    int err = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        err = errno;
    } else {
        // Changes one bit of the flags just read, so the inode's other attributes stay as they
        // were.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) err = errno;
    }
    ::close(fd);
    return err;
}

}  // namespace

const char* FaultName(HiveFault kind) {
    switch (kind) {
        case HiveFault::kHeld:
            return "HeldPastTheBusyTimeout";
        case HiveFault::kDiskFull:
            return "DiskFull";
        case HiveFault::kImmutable:
            return "Immutable";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can point out a kind added later.
    return "?";
}

std::unique_ptr<FaultyHive> FaultyHive::Prepare(HiveFault kind, std::string* whyNot) {
    // Plain new, as std::make_unique cannot reach the private constructor.
    std::unique_ptr<FaultyHive> fault(new FaultyHive(kind));
    fault->folder_ = ConfigHome() + "/linetick";
    // A connection left open would go on using the files that the tmpfs below is about to cover.
    lt::CloseHive();
    if (const int err = lt::MakePrivateFolders(fault->folder_); err != 0) {
        *whyNot = "cannot make the hive's folder: " + std::string(std::strerror(err));
        return nullptr;
    }
    switch (kind) {
        case HiveFault::kHeld:
            if (QStandardPaths::findExecutable("sqlite3").isEmpty()) {
                *whyNot = "sqlite3 is not installed, so nothing can hold the hive";
                return nullptr;
            }
            break;
        case HiveFault::kDiskFull:
            // Only the calling thread moves into the new namespace, so the hive must be opened
            // from this thread or from one it starts later.
            if (::unshare(CLONE_NEWNS) != 0) {
                *whyNot = Reason("no private mount namespace (unshare needs CAP_SYS_ADMIN)");
                return nullptr;
            }
            // Nothing mounted here may reach the rest of the system.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                *whyNot = Reason("cannot make the mounts private");
                return nullptr;
            }
            if (::mount("tmpfs", fault->folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                        "size=2m,mode=0700") != 0) {
                *whyNot = Reason("cannot mount a small tmpfs");
                return nullptr;
            }
            // Set only after the mount succeeded, so the destructor of a fault given up earlier
            // detaches nothing.
            fault->mounted_ = true;
            break;
        case HiveFault::kImmutable:
            // The folder will do to learn whether the flag can be set here at all.
            if (const int err = SetFlag(fault->folder_, true); err != 0) {
                *whyNot =
                    "cannot make a file immutable here (needs CAP_LINUX_IMMUTABLE and a "
                    "file system that keeps the flag): " +
                    std::string(std::strerror(err));
                return nullptr;
            }
            // Taken off at once, as the hive must still be able to make its files in the folder
            // until Start.
            SetFlag(fault->folder_, false);
            break;
    }
    return fault;
}

FaultyHive::~FaultyHive() {
    // The order matters: the filler can be removed only while the tmpfs is mounted, and the hive
    // lets go of its files before the mount goes. MNT_DETACH works even if something there is
    // still open.
    Clear();
    lt::CloseHive();
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool FaultyHive::SetImmutable(bool on, std::string* error) {
    // The write-ahead file takes the writes; the folder keeps a new one from being made.
    for (const std::string& path : {HiveFile(), HiveFile() + "-wal", folder_}) {
        // The write-ahead file need not exist, so a missing path is passed over and is no failure.
        if (::access(path.c_str(), F_OK) != 0) continue;
        if (const int err = SetFlag(path, on); err != 0) {
            *error = path + ": " + std::strerror(err);
            return false;
        }
    }
    return true;
}

bool FaultyHive::Start(std::string* error) {
    switch (kind_) {
        case HiveFault::kHeld: {
            holder_.start(QStandardPaths::findExecutable("sqlite3"),
                          {QString::fromStdString(HiveFile())});
            if (!holder_.waitForStarted(10000)) {
                *error = "sqlite3 did not start";
                return false;
            }
            // BEGIN IMMEDIATE asks for the write lock at once, not at the first write, and the
            // open transaction keeps it until Clear. The shell works in order, so the word on its
            // output shows that it has got past the BEGIN.
            holder_.write("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
            while (!holder_.readAllStandardOutput().contains("locked")) {
                if (!holder_.waitForReadyRead(10000)) {
                    *error = "sqlite3 did not take the hive's write lock";
                    return false;
                }
            }
            break;
        }
        case HiveFault::kDiskFull: {
            const int fd =
                ::open(FillerFile(folder_).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                *error = Reason("cannot make the filler");
                return false;
            }
            // The tmpfs of 2 MiB has room for at most 512 blocks of 4096 bytes, less what the hive
            // already uses.
            const std::vector<char> block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            // Kept before close, which may change errno.
            const int err = errno;
            ::close(fd);
            if (err != ENOSPC) {
                *error = "the disk did not fill: " + std::string(std::strerror(err));
                return false;
            }
            break;
        }
        case HiveFault::kImmutable:
            if (!SetImmutable(true, error)) return false;
            break;
    }
    started_ = true;
    return true;
}

void FaultyHive::Clear() {
    // The destructor clears again after a test has done so itself; the flag turns that second call
    // into nothing.
    if (!started_) return;
    started_ = false;
    switch (kind_) {
        case HiveFault::kHeld:
            holder_.write("ROLLBACK;\n.quit\n");
            holder_.closeWriteChannel();
            if (!holder_.waitForFinished(10000)) holder_.kill();
            holder_.waitForFinished();
            break;
        // Start has closed the filler, so unlinking it frees its space.
        case HiveFault::kDiskFull:
            ::unlink(FillerFile(folder_).c_str());
            break;
        case HiveFault::kImmutable: {
            std::string ignored;
            SetImmutable(false, &ignored);
            break;
        }
    }
}

}  // namespace lt::test
