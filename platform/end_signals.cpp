// End signals through a self-pipe: the handler only writes a byte, the event loop does the rest.
#include "platform/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "platform/log.h"

namespace lt {
namespace {

// Turns end signals into one Qt signal on the event loop. OnEndSignal writes the signal's number
// as a byte into a non-blocking pipe, the notifier on the read end wakes Drain, and Drain emits
// received for the first number only. The handler finds the pipe through g_writeEnd, so that is
// set before any handler is installed and cleared only after the old actions are back.
constexpr std::array<int, 3> kEndSignals{SIGTERM, SIGHUP, SIGINT};

// The one thing a signal handler may reach: where to write. Any thread may run it.
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void OnEndSignal(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_writeEnd.load(), &number, 1);
    errno = saved;
}

}  // namespace

EndSignals::EndSignals() {
    assert(g_writeEnd.load() == -1);
    // Non-blocking at both ends: a full pipe cannot hang the handler, and an empty one ends
    // Drain's loop.
    if (::pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcShell).noquote() << "no pipe for the end signals:" << std::strerror(errno);
        return;
    }
    g_writeEnd.store(pipe_[1]);
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });

    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        Previous& p = previous_[i];
        p.signal = kEndSignals[i];
        ::sigaction(p.signal, nullptr, &p.action);
        if (p.action.sa_handler == SIG_IGN) {
            qCInfo(lcShell).noquote() << strsignal(p.signal) << "was ignored at start; it stays so";
            continue;
        }
        struct sigaction action {};
        action.sa_handler = &OnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(p.signal, &action, nullptr);
    }
}

EndSignals::~EndSignals() {
    // Without a pipe no action was read or replaced, so previous_ holds nothing to put back.
    if (pipe_[0] < 0) return;
    for (const Previous& p : previous_) ::sigaction(p.signal, &p.action, nullptr);
    g_writeEnd.store(-1);
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void EndSignals::Drain() {
    unsigned char numbers[64];
    ssize_t n = 0;
    while ((n = ::read(pipe_[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const int signal = numbers[i];
            if (ended_) {
                qCInfo(lcShell).noquote()
                    << strsignal(signal) << "while ending: nothing more to do";
                continue;
            }
            // Set before the emit, so a Drain re-entered from a slot counts its signals as later
            // ones.
            ended_ = true;
            qCInfo(lcShell).noquote() << strsignal(signal) << "- ending";
            emit received(signal);
        }
    }
}

}  // namespace lt
