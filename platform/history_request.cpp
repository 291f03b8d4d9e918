// The call-history request: the asking side on plain sockets, the running copy's on
// QLocalServer.
#include "platform/history_request.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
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
constexpr qint64 kLongest = 32;
// Connections of this user that have not sent their line yet; more are turned away.
constexpr int kMostWaiting = 8;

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

void Answer(QLocalSocket* peer, std::string_view answer) {
    QObject::disconnect(peer, &QLocalSocket::readyRead, nullptr, nullptr);
    peer->write(answer.data(), static_cast<qint64>(answer.size()));
    peer->flush();
    peer->disconnectFromServer();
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
}

bool HistoryRequests::Listening() const {
    return server_ && server_->isListening();
}

void HistoryRequests::Listen() {
    if (Listening()) return;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // This copy holds the lock, so a file there is one a copy that died left behind.
    QLocalServer::removeServer(path_);
    if (!server->listen(path_)) {
        qCWarning(lcShell).noquote() << "cannot listen for call-history requests at" << path_ << "-"
                                     << server->errorString();
        return;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [this] { Accept(); });
    server_ = std::move(server);
    qCInfo(lcShell).noquote() << "listening for call-history requests at" << path_;
}

void HistoryRequests::Stop() {
    // Closing takes the socket file away, while this copy still holds the lock.
    server_.reset();
}

void HistoryRequests::Accept() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        const std::optional<uid_t> user = PeerUser(static_cast<int>(peer->socketDescriptor()));
        if (user != ::getuid()) {
            qCWarning(lcShell).noquote() << "dropped a call-history request from"
                                         << (user ? QStringLiteral("user %1").arg(*user)
                                                  : QStringLiteral("an unknown user"));
            peer->abort();
            peer->deleteLater();
            continue;
        }
        const auto waiting = server_->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly);
        if (waiting.size() > kMostWaiting) {
            qCWarning(lcShell) << "too many call-history requests at once: one turned away";
            Answer(peer, kRefused);
            continue;
        }
        peer->setReadBufferSize(kLongest);
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] { Read(peer); });
        Read(peer);
    }
}

void HistoryRequests::Read(QLocalSocket* peer) {
    if (!peer->canReadLine()) {
        if (peer->bytesAvailable() < kLongest) return;  // the rest may be on its way
        qCWarning(lcShell) << "refused an overlong call-history request";
        Answer(peer, kRefused);
        return;
    }
    const QByteArray line = peer->readLine(kLongest);
    if (line.toStdString() != kRequest) {
        qCWarning(lcShell) << "refused a call-history request of" << line.size() << "bytes";
        Answer(peer, kRefused);
        return;
    }
    Answer(peer, kTaken);
    show_();
}

}  // namespace lt
