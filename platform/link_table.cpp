#include "platform/link_table.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/log.h"
#include "platform/seams.h"
#include "platform/timer.h"

namespace lt {
namespace {

// Large enough for the biggest datagram the kernel sends in a dump (32 KiB).
constexpr std::size_t kBufferSize = 64 * 1024;
// A dump that keeps being overtaken by changes is retried this often in one call.
constexpr int kDumpAttempts = 4;
// How long to wait before trying again to open a socket that could not be had.
constexpr auto kRetryAfter = std::chrono::seconds(5);

template <class T>
T Load(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

LinkTable::~LinkTable() {
    Close();
}

void LinkTable::Close() {
    delete notifier_.data();
    socket_.Reset();
    links_.clear();
    buffer_ = {};
    pending_ = true;
    stale_ = false;
    warned_ = false;
    retryAt_ = {};
}

LinkTable::Status LinkTable::Refresh() {
    if (!socket_) {
        if (std::chrono::steady_clock::now() >= retryAt_ && Open()) return Status::Current;
        // Nothing else may look at the links again when it is time to try once more.
        TickShortTimersWithin(std::chrono::ceil<std::chrono::milliseconds>(
            retryAt_ - std::chrono::steady_clock::now()));
        return Status::Unavailable;
    }
    Watch();
    if (notifier_ && !pending_ && !stale_) return Status::Current;

    pending_ = false;
    Read read = stale_ ? Read::Overflow : Drain();
    if (read == Read::Overflow) read = Dump() ? Read::Done : Read::Failed;
    if (read == Read::Failed) {
        qCWarning(lcDialup) << "the link table could not be read:" << std::strerror(errno);
        Close();
        return Status::Failed;
    }
    if (notifier_) notifier_->setEnabled(true);
    return Status::Current;
}

bool LinkTable::Open() {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    bool ok = bool(fd);
    if (ok) {
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK;
        // Dump answers arrive at once; the timeout only guards against a kernel that never ends
        // one.
        const timeval timeout{2, 0};
        ok = ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
             ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
    }
    if (ok) {
        socket_ = std::move(fd);
        buffer_.resize(kBufferSize);
        ok = Dump();
    }
    if (!ok) {
        const int error = errno;
        if (!warned_) {
            qCWarning(lcDialup) << "no link table:" << std::strerror(error)
                                << "- there is no dial-up line until it can be read";
            warned_ = true;
        }
        socket_.Reset();
        links_.clear();
        retryAt_ = std::chrono::steady_clock::now() + kRetryAfter;
        return false;
    }
    warned_ = false;
    Watch();
    return true;
}

// With an event loop on this thread, let it tell us when the socket has something to read.
void LinkTable::Watch() {
    if (notifier_) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread() ||
        !QAbstractEventDispatcher::instance()) {
        return;
    }
    // Owned by the application, so it goes before the event loop does.
    auto* notifier = new QSocketNotifier(socket_.Get(), QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, notifier] {
        // Reading is left to the next look at the table; until then, stay quiet.
        notifier->setEnabled(false);
        pending_ = true;
        if (const Seams* seams = CurrentSeams(); seams && seams->timerHub)
            seams->timerHub->WakeNow();
    });
    notifier_ = notifier;
    pending_ = true;  // whatever came before the notifier existed
}

// Reads the whole table afresh. Notifications that arrive meanwhile are applied in order.
bool LinkTable::Dump() {
    for (int attempt = 0; attempt < kDumpAttempts; ++attempt) {
        links_.clear();
        const std::uint32_t seq = ++seq_ == 0 ? ++seq_ : seq_;
        struct {
            nlmsghdr header;
            ifinfomsg info;
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = RTM_GETLINK;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = seq;
        request.info.ifi_family = AF_UNSPEC;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        ssize_t sent;
        do {
            sent = ::sendto(socket_.Get(), &request, sizeof request, 0,
                            reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        } while (sent < 0 && errno == EINTR);
        if (sent != static_cast<ssize_t>(sizeof request)) return false;

        bool done = false;
        bool again = false;
        while (!done) {
            bool truncated = false;
            const std::ptrdiff_t n = Receive(0, &truncated);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != ENOBUFS) return false;
                again = true;  // notifications were lost; this dump may be behind them
                continue;
            }
            if (truncated) again = true;
            if (!Apply(static_cast<std::size_t>(n), seq, &done, &again)) return false;
        }
        if (!again) {
            stale_ = false;
            return true;
        }
    }
    // Changes keep overtaking the dump: use what we have and dump again at the next look.
    stale_ = true;
    return true;
}

LinkTable::Read LinkTable::Drain() {
    for (;;) {
        bool truncated = false;
        const std::ptrdiff_t n = Receive(MSG_DONTWAIT, &truncated);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Read::Done;
            if (errno == EINTR) continue;
            return errno == ENOBUFS ? Read::Overflow : Read::Failed;
        }
        if (truncated) return Read::Overflow;
        bool done = false;
        bool again = false;
        if (!Apply(static_cast<std::size_t>(n), 0, &done, &again)) return Read::Failed;
        if (again) return Read::Overflow;
    }
}

std::ptrdiff_t LinkTable::Receive(int flags, bool* truncated) {
    sockaddr_nl from{};
    iovec iov{buffer_.data(), buffer_.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    for (;;) {
        const ssize_t n = ::recvmsg(socket_.Get(), &message, flags);
        if (n < 0) return n;
        *truncated = (message.msg_flags & MSG_TRUNC) != 0;
        if (from.nl_pid == 0) return n;  // only the kernel speaks for the link table
    }
}

bool LinkTable::Apply(std::size_t length, std::uint32_t dumpSeq, bool* dumpDone, bool* dumpAgain) {
    const char* data = buffer_.data();
    std::size_t offset = 0;
    while (length - offset >= sizeof(nlmsghdr)) {
        const char* message = data + offset;
        const auto header = Load<nlmsghdr>(message);
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > length - offset) break;
        const bool ours = dumpSeq != 0 && header.nlmsg_seq == dumpSeq;
        if (ours && (header.nlmsg_flags & NLM_F_DUMP_INTR)) *dumpAgain = true;

        switch (header.nlmsg_type) {
            case NLMSG_DONE:
                if (ours) *dumpDone = true;
                break;
            case NLMSG_ERROR:
                if (ours) {
                    const auto answer = Load<nlmsgerr>(message + NLMSG_HDRLEN);
                    errno = answer.error < 0 ? -answer.error : EIO;
                    return false;
                }
                break;
            case RTM_NEWLINK:
            case RTM_DELLINK: {
                if (header.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) break;
                const auto info = Load<ifinfomsg>(message + NLMSG_HDRLEN);
                // Bridge ports and the like report under other families about links that stay.
                if (info.ifi_family != AF_UNSPEC) break;
                if (header.nlmsg_type == RTM_DELLINK) {
                    links_.erase(info.ifi_index);
                    break;
                }
                Link& link = links_[info.ifi_index];
                link.type = info.ifi_type;
                link.flags = info.ifi_flags;
                std::size_t at = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ifinfomsg));
                while (at + sizeof(rtattr) <= header.nlmsg_len) {
                    const auto attribute = Load<rtattr>(message + at);
                    if (attribute.rta_len < sizeof(rtattr) ||
                        at + attribute.rta_len > header.nlmsg_len)
                        break;
                    if (attribute.rta_type == IFLA_IFNAME) {
                        const char* name = message + at + RTA_LENGTH(0);
                        const std::size_t room = attribute.rta_len - RTA_LENGTH(0);
                        link.name.assign(name, strnlen(name, room));
                    }
                    at += RTA_ALIGN(attribute.rta_len);
                }
                break;
            }
            default:
                break;
        }
        offset += std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), length - offset);
    }
    return true;
}

}  // namespace lt
