// A later start asking the running copy for the call history: only its user is heard,
// only the one request is taken, and only the lock's holder listens.
#include "platform/history_request.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/unique_fd.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_until.h"

namespace {

using lt::HistoryAnswer;

// A socket bound at path that never accepts: listening, its queue filled when asked, or
// closed, as a copy that died leaves it.
class RawListener {
  public:
    // The kinds differ in what a client meets: a connection that is never answered, one that
    // cannot even be queued, or a socket file with nobody behind it.
    enum Kind { kListening, kQueueFull, kClosed };
    RawListener(const QString& path, Kind kind) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        fds_.push_back(fd);
        const sockaddr_un address = AddressOf(path);
        bound_ = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd, 0) == 0;
        // Closing the descriptor does not remove the socket file, so the path stays behind and a
        // connection to it is refused, as after a killed process.
        if (kind == kClosed) Close();
        // Connections no one takes, until the next one would have to wait.
        while (kind == kQueueFull && fds_.size() < 64) {
            // Non-blocking, so that connect fails at once when the queue is full instead of
            // hanging the test; that failure ends the loop. The limit of 64 descriptors, the
            // listener's included, ends it in any case.
            const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            fds_.push_back(client);
            if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                break;
        }
    }
    // Closes the descriptors but leaves the file at its path. A test that binds the same path
    // again has to remove the file first.
    ~RawListener() { Close(); }
    // A copy would close the same descriptor numbers a second time, perhaps after they had been
    // given to something else.
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;
    bool Bound() const { return bound_; }

  private:
    static sockaddr_un AddressOf(const QString& path) {
        // Zeroed first, so the bytes after the copied name are the null that ends it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        return address;
    }
    void Close() {
        for (const int fd : fds_) ::close(fd);
        fds_.clear();
    }
    std::vector<int> fds_;
    bool bound_ = false;
};

class HistoryRequestTest : public testing::Test {
  protected:
    QString Socket() const { return folder.path() + "/history.socket"; }
    QString Lock() const { return folder.path() + "/history.lock"; }

    // Asks from another thread while this one runs the event loop for the server.
    HistoryAnswer Ask(int timeoutMs = 5000) {
        // The asking call waits for its answer while the server needs this thread's event loop to
        // give one; both on one thread would only time out. The path is copied into the lambda, so
        // the other thread does not touch the fixture.
        auto answer = std::async(std::launch::async, [path = Socket(), timeoutMs] {
            return lt::AskToShowHistory(path, timeoutMs);
        });
        // The extra two seconds let the asking side reach its own time limit first, so a silent
        // server is reported as its answer and not as the end of this wait.
        lt::test::RunUntil(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            timeoutMs + 2000);
        return answer.get();
    }

    // A client connected to the server, as a later start's would be.
    lt::UniqueFd Connect() const {
        // Non-blocking, because the client shares its thread with the server: a send or receive
        // that waited would stop the event loop that has to serve it.
        lt::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const QByteArray name = QFile::encodeName(Socket());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            fd.Reset();
        return fd;
    }

    // Sends bytes as a client would, then gives the server's reply once it has closed the
    // connection (nothing when it has not within a second). The client may stop writing
    // once all is sent, as one that is gone before its newline.
    std::optional<QByteArray> Send(const QByteArray& bytes, bool thenClose = false) {
        const lt::UniqueFd client = Connect();
        if (!client) return std::nullopt;
        qsizetype sent = 0;
        bool writing = true;
        bool closed = false;
        QByteArray reply;
        lt::test::RunUntil(
            [&] {
                // A large request may go out in pieces, so sent keeps the place between turns of
                // the event loop. When the socket is full, the loop stops with writing still true
                // and goes on at the next turn, after the server has had a chance to read.
                while (writing && sent < bytes.size()) {
                    const ssize_t n =
                        ::send(client.Get(), bytes.constData() + sent,
                               static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
                    // Any other error ends the writing but not the reading, as a refusal may still
                    // be waiting to be received.
                    if (n < 0) {
                        // Full for now, or closed on by the server.
                        writing = errno == EAGAIN || errno == EINTR;
                        break;
                    }
                    sent += n;
                }
                if (writing && sent == bytes.size() && thenClose) {
                    ::shutdown(client.Get(), SHUT_WR);
                    // Cleared so that the shutdown is done once only. The reading side stays open
                    // for whatever the server still sends.
                    writing = false;
                }
                char buffer[256];
                ssize_t n = 0;
                // Reads until nothing is left for now. A result of 0 means the server closed the
                // connection, while EAGAIN means it is still open and the next turn tries again.
                while (!closed && (n = ::recv(client.Get(), buffer, sizeof buffer, 0)) > 0)
                    reply.append(buffer, n);
                // An end, or a reset when the server closed with bytes unread.
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) closed = true;
                return closed;
            },
            1000);
        // Nothing at all means that the connection was still open when time ran out; an empty
        // reply means that it was closed without a word. The tests rely on the difference.
        if (!closed) return std::nullopt;
        return reply;
    }

    // Each test has its own fixture and so its own folder, which keeps the socket and lock files
    // of one test away from another.
    QTemporaryDir folder;
    int shown = 0;
    const std::function<void()> show = [this] { ++shown; };
};

// The other end of the pair was made by this same process, so its user is the one getuid gives. In
// the other rows there is no peer to name, and the result must be empty rather than some default
// user.
TEST(PeerUser, NamesTheUserAtTheOtherEndOfAConnectedSocketOnly) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const int unconnected = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const struct {
        const char* what;
        int fd;
        std::optional<uid_t> user;
    } cases[] = {
        {"a connected local socket", pair[0], ::getuid()},
        {"a pipe", pipeEnds[0], std::nullopt},
        {"a socket never connected", unconnected, std::nullopt},
        {"no descriptor", -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lt::PeerUser(c.fd), c.user);
    }
    for (const int fd : {pair[0], pair[1], pipeEnds[0], pipeEnds[1], unconnected}) ::close(fd);
}

TEST_F(HistoryRequestTest, TheRequestIsAnsweredAndShownAndAnythingElseRefused) {
    lt::InstanceLock lock(Lock());
    // Declared after the lock, so it is destroyed before the lock it refers to.
    const lt::HistoryRequests requests(lock, Socket(), show);
    ASSERT_TRUE(requests.Listening());
    // Stands for a connection the server keeps open: a line without its newline is neither
    // answered nor refused within the second that Send waits.
    const std::optional<QByteArray> kLeftOpen;
    const struct {
        const char* what;
        QByteArray sent;
        bool thenClose;
        std::optional<QByteArray> reply;
        int shown;
    } cases[] = {
        {"the request", "history\n", false, "ok\n", 1},
        {"another word", "show\n", false, "refused\n", 0},
        {"the word in capitals", "HISTORY\n", false, "refused\n", 0},
        {"a carriage return before the newline", "history\r\n", false, "refused\n", 0},
        {"more on the line", "history please\n", false, "refused\n", 0},
        {"an empty line", "\n", false, "refused\n", 0},
        {"a line longer than any request", QByteArray(40, 'x') + '\n', false, "refused\n", 0},
        {"the word, and gone before its newline", "history", true, "", 0},
        {"the word, its newline still to come", "history", false, kLeftOpen, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each row, so the expected count is that row's own and a refused line that
        // still called show would be seen.
        shown = 0;
        EXPECT_EQ(Send(c.sent, c.thenClose), c.reply);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(HistoryRequestTest, AFloodIsCutOffAfterItsFirstBytes) {
    lt::test::LogCapture log;
    lt::InstanceLock lock(Lock());
    const lt::HistoryRequests requests(lock, Socket(), show);
    // Closed with bytes unread, the connection may be reset before the refusal is read.
    const std::optional<QByteArray> reply = Send(QByteArray(1 << 20, 'x'));
    // The flood has no newline in its 1048576 bytes, so a server that waited for the end of the
    // line would keep the connection open and fail here.
    ASSERT_TRUE(reply) << "the connection was left open";
    EXPECT_TRUE(reply->isEmpty() || *reply == "refused\n") << reply->toStdString();
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(lt::test::LogCapture::lines().contains(
        QStringLiteral("refused an overlong call-history request")))
        << lt::test::LogCapture::lines().join('\n').toStdString();
    EXPECT_EQ(Ask(), HistoryAnswer::Shown) << "the server is still there";
}

TEST_F(HistoryRequestTest, APeerGoneWithoutWaitingLeavesTheServerAnswering) {
    lt::InstanceLock lock(Lock());
    const lt::HistoryRequests requests(lock, Socket(), show);
    const struct {
        const char* what;
        QByteArray sent;
        int shown;
    } cases[] = {
        {"connected and gone at once", "", 0},
        {"half a line, and gone", "hist", 0},
        // Its answer goes to nobody, which must neither kill nor stop the server.
        {"the request, and gone before its answer", "history\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown = 0;
        {
            // The event loop does not run inside this block, so the client has connected, written
            // and closed before the server looks at it.
            const lt::UniqueFd client = Connect();
            ASSERT_TRUE(client);
            ASSERT_EQ(::send(client.Get(), c.sent.constData(),
                             static_cast<std::size_t>(c.sent.size()), MSG_NOSIGNAL),
                      c.sent.size());
        }
        // Only the full request has an effect to wait for. For the others, the Ask below runs the
        // event loop, and a wrongly shown history would make the last count too high.
        if (c.shown > 0) lt::test::RunUntil([&] { return shown == c.shown; }, 2000);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(Ask(), HistoryAnswer::Shown);
        EXPECT_EQ(shown, c.shown + 1);
    }
}

TEST_F(HistoryRequestTest, OnlySoManyWaitAtOnceAndThoseGoneMakeRoom) {
    lt::test::LogCapture log;
    lt::InstanceLock lock(Lock());
    const lt::HistoryRequests requests(lock, Socket(), show);
    // Eight of this user's that have not finished their line.
    std::vector<lt::UniqueFd> waiting;
    // These connections stay open through the vector. They are taken from the queue once Send runs
    // the event loop, ahead of the ninth, which was queued after them.
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(Connect());
        ASSERT_TRUE(waiting.back());
        ASSERT_EQ(::send(waiting.back().Get(), "history", 7, MSG_NOSIGNAL), 7);
    }
    EXPECT_EQ(Send("history\n"), QByteArray("refused\n")) << "a ninth is turned away";
    EXPECT_TRUE(lt::test::LogCapture::lines().contains(
        QStringLiteral("too many call-history requests at once: one turned away")))
        << lt::test::LogCapture::lines().join('\n').toStdString();

    waiting.clear();
    // Those gone may still be on their way out of the queue; once out, there is room again.
    HistoryAnswer answer = HistoryAnswer::NoAnswer;
    // An early try may still be turned away while the closed clients are being cleared. Such a try
    // must not show anything, so the count ends at 1 however many were needed.
    for (int tries = 0; tries < 20 && answer != HistoryAnswer::Shown; ++tries) answer = Ask();
    EXPECT_EQ(answer, HistoryAnswer::Shown);
    EXPECT_EQ(shown, 1);
}

TEST_F(HistoryRequestTest, TheAskingSideTellsAnswerNoCopyAndSilenceApart) {
    lt::InstanceLock lock(Lock());
    {
        const lt::HistoryRequests requests(lock, Socket(), show);
        EXPECT_EQ(Ask(), HistoryAnswer::Shown);
        EXPECT_EQ(shown, 1);
    }
    // The inner block has ended the server while the lock is still held, so its file goes with the
    // server and does not wait for the lock to be released.
    EXPECT_FALSE(QFile::exists(Socket())) << "a server that goes takes its file with it";
    EXPECT_EQ(Ask(), HistoryAnswer::NoCopy) << "no file";
    {
        const RawListener died(Socket(), RawListener::kClosed);
        ASSERT_TRUE(died.Bound());
        EXPECT_EQ(Ask(), HistoryAnswer::NoCopy) << "the file of a copy that died";
    }
    const struct {
        const char* what;
        RawListener::Kind kind;
    } silent[] = {{"a copy that never answers", RawListener::kListening},
                  {"a copy that takes no connection at all", RawListener::kQueueFull}};
    for (const auto& c : silent) {
        SCOPED_TRACE(c.what);
        // A socket cannot be bound to a path that exists, and RawListener leaves its file behind:
        // first the dead copy's, then that of the row before.
        ASSERT_TRUE(QFile::remove(Socket()));
        const RawListener stuck(Socket(), c.kind);
        ASSERT_TRUE(stuck.Bound());
        // Kept short because both rows have to use up the whole time before they can report
        // silence.
        EXPECT_EQ(Ask(300), HistoryAnswer::NoAnswer);
    }
    EXPECT_EQ(shown, 1);
}

TEST_F(HistoryRequestTest, OnlyTheLocksHolderListensAndItTakesOverADeadCopysFile) {
    lt::InstanceLock first(Lock());
    lt::InstanceLock second(Lock());
    ASSERT_TRUE(first.Held());
    int secondShown = 0;
    const lt::HistoryRequests firstRequests(first, Socket(), show);
    // Made without holding the lock, it must stay idle and not disturb the file of the copy that
    // is listening.
    const lt::HistoryRequests secondRequests(second, Socket(), [&] { ++secondShown; });
    EXPECT_TRUE(firstRequests.Listening());
    EXPECT_FALSE(secondRequests.Listening());
    EXPECT_EQ(Ask(), HistoryAnswer::Shown) << "the copy left out kept its hands off the file";
    EXPECT_EQ(shown, 1);

    // Releasing the lock has to stop the first server although its object lives on, and its file
    // has to go first: a file removed after the release could already be the next holder's.
    first.Release();
    EXPECT_FALSE(firstRequests.Listening());
    EXPECT_FALSE(QFile::exists(Socket())) << "taken away before the lock was let go";
    const RawListener died(Socket(), RawListener::kClosed);  // as if the first copy was killed
    ASSERT_TRUE(died.Bound());
    // The waiting server starts to listen as soon as its lock is taken, without being made again,
    // and it has to replace the file that the closed listener left at the path.
    ASSERT_TRUE(second.TryTakeOver());
    EXPECT_TRUE(secondRequests.Listening());
    EXPECT_EQ(Ask(), HistoryAnswer::Shown);
    EXPECT_EQ(secondShown, 1);
    EXPECT_EQ(shown, 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Socket()).constData(), &st), 0);
    // The mask 077 picks out the group's and others' permissions, all of which must be off.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the file is the user's alone";
}

TEST_F(HistoryRequestTest, AnotherUsersRequestIsDroppedUnanswered) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to ask as another user (nobody, 65534)";
    lt::test::LogCapture log;
    lt::InstanceLock lock(Lock());
    const lt::HistoryRequests requests(lock, Socket(), show);
    ASSERT_TRUE(requests.Listening());
    // The file's mode alone keeps other users out: open it, so that the peer check is all
    // that stands in the way.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    // Connecting needs write permission on the socket file as well as passage through its folder,
    // which is why both modes are opened.
    ASSERT_EQ(::chmod(QFile::encodeName(Socket()).constData(), 0777), 0);

    // Worked out before the fork, so the child has the bytes ready and needs little more than
    // system calls.
    const QByteArray path = QFile::encodeName(Socket());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 0: connected, asked and closed on without a word; 1: answered; 2 on: no test.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        // A failed send means the server had already closed the connection, which counts as
        // dropped and not as a broken test.
        if (::send(fd, "history\n", 8, MSG_NOSIGNAL) != 8) ::_exit(0);  // already dropped
        pollfd p{fd, POLLIN, 0};
        // Running out of time here means that the connection was left open, which gets its own
        // code, 4. Otherwise a read of some bytes is an answer, and an end or an error is a drop.
        if (::poll(&p, 1, 5000) != 1) ::_exit(4);
        char reply[16];
        ::_exit(::read(fd, reply, sizeof reply) > 0 ? 1 : 0);
    }
    int status = -1;
    // The server runs in this process, so the parent has to keep its event loop going while the
    // child waits. WNOHANG makes each look at the child return at once.
    lt::test::RunUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000);
    // The starting value of -1 does not count as a normal exit, so a child that never ended fails
    // here too.
    ASSERT_TRUE(WIFEXITED(status)) << "the child did not end";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "0: dropped unanswered, 1: answered, 2 on: see the child";
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(lt::test::LogCapture::lines().contains(
        QStringLiteral("dropped a call-history request from user 65534")))
        << lt::test::LogCapture::lines().join('\n').toStdString();

    EXPECT_EQ(Ask(), HistoryAnswer::Shown) << "this user is still heard";
    EXPECT_EQ(shown, 1);
}

}  // namespace
