#pragma once
// Asking the running copy on a hive to show the call history, over a local socket that only
// its own user may use.
#include <sys/types.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

class QSocketNotifier;

namespace lt {

class InstanceLock;

// Where the running copy of a hive listens: beside its instance lock, named from the hive's
// real path, so that copies on other hives never meet.
QString HistoryRequestPath(const std::string& hive);

// The user the other end of the connected local socket fd runs as; nothing when fd is no
// connected local socket.
std::optional<uid_t> PeerUser(int fd);

enum class HistoryAnswer {
    Shown,     // the running copy took the request
    NoCopy,    // nobody of this user listens there (none runs, or one died)
    NoAnswer,  // a copy took the connection but refused, or said nothing in time
};

// Asks the copy listening at path to show the call history, waiting up to timeoutMs for
// its answer. Plain system calls: it needs no application object and no display.
HistoryAnswer AskToShowHistory(const QString& path, int timeoutMs);

// The running copy's end: listens at path while this copy holds lock, and calls show for
// each request of this user. Other users' connections are dropped unread, and anything but
// the request is refused.
class HistoryRequests {
  public:
    HistoryRequests(InstanceLock& lock, QString path, std::function<void()> show);
    ~HistoryRequests();
    HistoryRequests(const HistoryRequests&) = delete;
    HistoryRequests& operator=(const HistoryRequests&) = delete;

    bool Listening() const;

  private:
    struct Peer;

    void Listen();
    void Stop();
    void Accept();
    void Read(Peer* peer);
    void Answer(Peer* peer, std::string_view answer);
    void Drop(Peer* peer);

    InstanceLock& lock_;
    const QString path_;
    const std::function<void()> show_;
    UniqueFd server_;
    // After server_, so that they go before it closes.
    std::unique_ptr<QSocketNotifier> accepting_;
    std::vector<std::unique_ptr<Peer>> waiting_;
};

}  // namespace lt
