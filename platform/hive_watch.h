#pragma once
// Commits to the hive, by this program or another, seen through inotify on the hive's
// folder. The folder, not the file: a hive restored by rename is a new file that a watch
// on the old one would never see. GUI thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/unique_fd.h"

class QSocketNotifier;

namespace lt {

class HiveCommitWatch {
  public:
    // changed runs from the event loop after the hive, its log or its index changed.
    explicit HiveCommitWatch(std::function<void()> changed);
    ~HiveCommitWatch();
    HiveCommitWatch(const HiveCommitWatch&) = delete;
    HiveCommitWatch& operator=(const HiveCommitWatch&) = delete;

    // Watches the folder of the hive as the environment names it now: again when that has
    // moved, or when the folder was missing or went away since. Costs no system call while
    // the watch stands.
    void Follow();
    bool Watching() const { return watch_ >= 0; }

  private:
    void Drain();
    void Forget();

    std::function<void()> changed_;
    UniqueFd fd_;
    int watch_ = -1;
    bool recheck_ = false;  // the folder may have gone: look again at the next Follow
    std::string folder_;
    std::string file_;  // the hive's file name; its log and index begin with it
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace lt
