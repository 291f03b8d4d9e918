#pragma once
// The kernel's network links as one rtnetlink socket sees them. The table is read once and
// then kept current from the kernel's link notifications, so that looking at a table in
// which nothing has changed costs no system call. GUI thread only.
#include <QPointer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

class QSocketNotifier;

namespace lt {

struct Link {
    unsigned short type = 0;  // ARPHRD_*
    unsigned flags = 0;       // IFF_*
    std::string name;
};

class LinkTable {
  public:
    enum class Status {
        Current,      // links() is up to date
        Unavailable,  // no rtnetlink socket can be had here; links() is empty
        Failed,       // the socket broke while reading; it is opened afresh next time
    };

    LinkTable() = default;
    ~LinkTable();
    LinkTable(const LinkTable&) = delete;
    LinkTable& operator=(const LinkTable&) = delete;

    // Brings the table up to date. The socket is opened, in the calling thread's network
    // namespace, on first use. While a Qt event loop runs on this thread the socket is
    // read only after the loop has seen it become readable; without one, at every call.
    Status Refresh();

    // The links by interface index.
    const std::map<int, Link>& links() const { return links_; }

    // Forgets the table and closes the socket.
    void Close();

  private:
    enum class Read { Done, Overflow, Failed };

    bool Open();
    void Watch();
    bool Dump();
    Read Drain();
    // One datagram from the kernel; flags 0 waits, MSG_DONTWAIT does not.
    std::ptrdiff_t Receive(int flags, bool* truncated);
    // Applies one datagram. dumpSeq: the sequence number of a dump being read, or 0.
    bool Apply(std::size_t length, std::uint32_t dumpSeq, bool* dumpDone, bool* dumpAgain);

    UniqueFd socket_;
    std::vector<char> buffer_;
    std::map<int, Link> links_;
    std::uint32_t seq_ = 0;
    QPointer<QSocketNotifier> notifier_;
    bool pending_ = true;  // the socket may hold notifications not yet read
    bool stale_ = false;   // notifications were lost and no dump has caught up yet
    bool warned_ = false;
    std::chrono::steady_clock::time_point retryAt_{};
};

}  // namespace lt
