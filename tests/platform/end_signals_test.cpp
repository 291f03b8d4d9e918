// End signals reach the event loop once, from any thread, and leave nohup's choice alone.
#include "platform/end_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <thread>
#include <vector>

namespace {

// Lets the event loop run for a while, so that a pending signal is seen.
void RunEventLoop(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void NoteSignal(int) {}

class EndSignalsTest : public testing::TestWithParam<int> {};

TEST_P(EndSignalsTest, ReachTheEventLoopOnceAndGiveBackTheActionFound) {
    const int signal = GetParam();
    struct sigaction before {};
    before.sa_handler = &NoteSignal;
    sigemptyset(&before.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(signal, &before, &saved), 0);
    {
        lt::EndSignals endSignals;
        std::vector<int> received;
        QObject::connect(&endSignals, &lt::EndSignals::received,
                         [&received](int s) { received.push_back(s); });
        // From a thread of its own, as from any thread Qt starts; then once more.
        std::thread([signal] { ::raise(signal); }).join();
        RunEventLoop(50);
        EXPECT_EQ(received, std::vector<int>{signal});
        ::raise(signal);
        RunEventLoop(50);
        EXPECT_EQ(received, std::vector<int>{signal}) << "a second signal while ending";
    }
    struct sigaction after {};
    ::sigaction(signal, &saved, &after);
    EXPECT_EQ(after.sa_handler, &NoteSignal);
}

INSTANTIATE_TEST_SUITE_P(EachEndSignal, EndSignalsTest, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

TEST(EndSignals, ASignalIgnoredAtStartStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &saved), 0);
    {
        lt::EndSignals endSignals;
        int received = 0;
        QObject::connect(&endSignals, &lt::EndSignals::received, [&received](int) { ++received; });
        ::raise(SIGHUP);  // as with nohup: the program goes on
        RunEventLoop(50);
        EXPECT_EQ(received, 0);
        struct sigaction now {};
        ::sigaction(SIGHUP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
    }
    ::sigaction(SIGHUP, &saved, nullptr);
}

}  // namespace
