// Watching the hive's folder with inotify.
#include "platform/hive_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/log.h"
#include "platform/xdg_paths.h"

namespace lt {
namespace {

// Writes to the log, the file or the index, and files coming and going (a hive renamed
// into place, a log made or removed). Reads are never seen.
constexpr std::uint32_t kWatched = IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

HiveCommitWatch::HiveCommitWatch(std::function<void()> changed) : changed_(std::move(changed)) {
    Follow();
}

HiveCommitWatch::~HiveCommitWatch() {
    notifier_.reset();
}

void HiveCommitWatch::Follow() {
    const std::string path = HivePath();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (watch_ >= 0 && folder == folder_ && !recheck_) return;
    recheck_ = false;
    if (!fd_) {
        // Only where an event loop can tell us the descriptor is readable.
        if (!QAbstractEventDispatcher::instance()) return;
        fd_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!fd_) {
            qCWarning(lcRegistry) << "cannot watch the hive for commits:" << std::strerror(errno);
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(fd_.Get(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { Drain(); });
    }
    Forget();
    folder_ = folder;
    file_ = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // A folder not made yet is watched from the next call on.
    watch_ = ::inotify_add_watch(fd_.Get(), folder_.c_str(), kWatched);
}

void HiveCommitWatch::Forget() {
    if (watch_ >= 0) ::inotify_rm_watch(fd_.Get(), watch_);
    watch_ = -1;
}

void HiveCommitWatch::Drain() {
    bool changed = false;
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = ::read(fd_.Get(), buffer.data(), buffer.size());
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const std::string_view name(buffer.data() + at + sizeof event,
                                        ::strnlen(buffer.data() + at + sizeof event, event.len));
            at += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                changed = true;
            } else if (event.wd != watch_) {
                // An earlier watch's last words.
            } else if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The folder itself went: watch it again at the next Follow.
                if (!(event.mask & IN_IGNORED)) Forget();
                watch_ = -1;
                changed = true;
            } else if (name.starts_with(file_)) {
                changed = true;
                // The hive itself gone: its folder may be going too, which is not told
                // while the hive is still open.
                if (name == file_ && (event.mask & (IN_DELETE | IN_MOVED_FROM))) recheck_ = true;
            }
        }
    }
    if (changed) changed_();
}

}  // namespace lt
