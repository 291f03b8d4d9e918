// The call-history request on plain local sockets: the asking side waiting in place, the
// running copy's on the event loop.
#include "platform/history_request.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/instance_lock.h"
#include "platform/log.h"
#include "platform/unique_fd.h"

namespace lt {
namespace {

constexpr std::string_view kRequest = "history\n";
constexpr std::string_view kTaken = "ok\n";
constexpr std::string_view kRefused = "refused\n";
// Longer than any answer or request: what is not one by then never will be.
constexpr std::size_t kLongest = 32;
// Connections of this user that have not sent their line yet; more are turned away.
constexpr std::size_t kMostWaiting = 8;
// Connections the system queues before this copy takes them; it takes them at once.
constexpr int kBacklog = 16;

// Reads one line of at most kLongest bytes from fd until the deadline.
std::string ReadLine(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    while (line.size() < kLongest && (line.empty() || line.back() != '\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line += c;
    }
    return line;
}

// Sends a short answer to a peer that may be gone, or not reading: it can neither kill
// this program with SIGPIPE nor keep it waiting.
void Send(int fd, std::string_view answer) {
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

QString HistoryRequestPath(const std::string& hive) {
    return InstanceLock::PathFor(hive, QStringLiteral(".socket"));
}

std::optional<uid_t> PeerUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return std::nullopt;
    // A socket that is not connected has no peer, and says so with uid -1.
    if (peer.uid == static_cast<uid_t>(-1)) return std::nullopt;
    return peer.uid;
}

HistoryAnswer AskToShowHistory(const QString& path, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return HistoryAnswer::NoCopy;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) return HistoryAnswer::NoCopy;
    // A copy that takes no connections at all (its queue full) keeps a connect waiting.
    const timeval wait{.tv_sec = timeoutMs / 1000, .tv_usec = (timeoutMs % 1000) * 1000};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No file: no copy listens; refused: the file of a copy that died.
        return errno == EAGAIN || errno == EINPROGRESS ? HistoryAnswer::NoAnswer
                                                       : HistoryAnswer::NoCopy;
    }
    // Only a copy of this user is told anything.
    if (PeerUser(fd.Get()) != ::getuid()) return HistoryAnswer::NoCopy;
    if (::send(fd.Get(), kRequest.data(), kRequest.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(kRequest.size()))
        return HistoryAnswer::NoAnswer;
    return ReadLine(fd.Get(), deadline) == kTaken ? HistoryAnswer::Shown : HistoryAnswer::NoAnswer;
}

// A connection of this user that has not sent its whole line yet.
struct HistoryRequests::Peer {
    UniqueFd fd;
    std::unique_ptr<QSocketNotifier> notifier;  // after fd, so that it goes first
    std::array<char, kLongest> line{};
    std::size_t size = 0;
};

HistoryRequests::HistoryRequests(InstanceLock& lock, QString path, std::function<void()> show)
    : lock_(lock), path_(std::move(path)), show_(std::move(show)) {
    lock_.OnHoldChange([this](bool held) {
        if (held)
            Listen();
        else
            Stop();
    });
    if (lock_.Held()) Listen();
}

HistoryRequests::~HistoryRequests() {
    lock_.OnHoldChange(nullptr);
    Stop();
}

bool HistoryRequests::Listening() const {
    return static_cast<bool>(server_);
}

void HistoryRequests::Listen() {
    if (Listening()) return;
    const QByteArray name = QFile::encodeName(path_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto warn = [this](const char* why) {
        qCWarning(lcShell).noquote()
            << "cannot listen for call-history requests at" << path_ << "-" << why;
    };
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return warn("the path is too long for a local socket");
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // The file takes the socket's own mode when bound: the user's alone from its first moment.
    if (!fd || ::fchmod(fd.Get(), S_IRWXU) != 0) return warn(std::strerror(errno));
    // This copy holds the lock, so a file there is one a copy that died left behind.
    ::unlink(name.constData());
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return warn(std::strerror(errno));
    if (::listen(fd.Get(), kBacklog) != 0) {
        warn(std::strerror(errno));
        ::unlink(name.constData());
        return;
    }
    server_ = std::move(fd);
    accepting_ = std::make_unique<QSocketNotifier>(server_.Get(), QSocketNotifier::Read);
    QObject::connect(accepting_.get(), &QSocketNotifier::activated, accepting_.get(),
                     [this] { Accept(); });
    qCInfo(lcShell).noquote() << "listening for call-history requests at" << path_;
}

void HistoryRequests::Stop() {
    if (!Listening()) return;
    // The file goes while this copy still holds the lock, so no later copy's is taken.
    ::unlink(QFile::encodeName(path_).constData());
    waiting_.clear();
    accepting_.reset();
    server_.Reset();
}

void HistoryRequests::Accept() {
    for (;;) {
        UniqueFd fd(::accept4(server_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            // One that gave up while queued leaves the others still to take.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        const std::optional<uid_t> user = PeerUser(fd.Get());
        if (user != ::getuid()) {
            qCWarning(lcShell).noquote() << "dropped a call-history request from"
                                         << (user ? QStringLiteral("user %1").arg(*user)
                                                  : QStringLiteral("an unknown user"));
            continue;
        }
        if (waiting_.size() >= kMostWaiting) {
            qCWarning(lcShell) << "too many call-history requests at once: one turned away";
            Send(fd.Get(), kRefused);
            continue;
        }
        auto peer = std::make_unique<Peer>();
        peer->fd = std::move(fd);
        peer->notifier = std::make_unique<QSocketNotifier>(peer->fd.Get(), QSocketNotifier::Read);
        QObject::connect(peer->notifier.get(), &QSocketNotifier::activated, peer->notifier.get(),
                         [this, raw = peer.get()] { Read(raw); });
        waiting_.push_back(std::move(peer));
    }
}

void HistoryRequests::Read(Peer* peer) {
    const ssize_t n =
        ::recv(peer->fd.Get(), peer->line.data() + peer->size, peer->line.size() - peer->size, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // Gone before its whole line, or broken: nothing to answer.
    if (n <= 0) return Drop(peer);
    peer->size += static_cast<std::size_t>(n);
    const std::string_view sent(peer->line.data(), peer->size);
    const std::size_t end = sent.find('\n');
    if (end == std::string_view::npos) {
        if (peer->size < kLongest) return;  // the rest may be on its way
        qCWarning(lcShell) << "refused an overlong call-history request";
        return Answer(peer, kRefused);
    }
    const std::string_view line = sent.substr(0, end + 1);
    if (line != kRequest) {
        qCWarning(lcShell) << "refused a call-history request of" << line.size() << "bytes";
        return Answer(peer, kRefused);
    }
    // Answered and gone before showing, which may take a while or call back into here.
    Answer(peer, kTaken);
    show_();
}

void HistoryRequests::Answer(Peer* peer, std::string_view answer) {
    Send(peer->fd.Get(), answer);
    Drop(peer);
}

// Called from the peer's own notifier: nothing of the peer is used after this.
void HistoryRequests::Drop(Peer* peer) {
    const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                    [peer](const auto& p) { return p.get() == peer; });
    if (found != waiting_.end()) waiting_.erase(found);
}

}  // namespace lt
