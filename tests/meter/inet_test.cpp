// The connection check over real links in a private network namespace.
#include "meter/inet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/instances.h"
#include "platform/ras.h"
#include "tests/support/ppp_link.h"

namespace {

using lt::test::PppLink;

// Lets the event loop see what the kernel has announced.
void Settle() {
    QCoreApplication::processEvents();
}

// For changes the kernel itself announces a little later: asks until the answer is as
// expected or five seconds have gone.
bool CheckBecomes(bool expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        Settle();
        if (Inet::DialUpConnected() == expected) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class ConnectionCheck : public testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
        owner_.seams.msgBox = [this](const QString& text) { boxes_ << text; };
    }
    void TearDown() override { lt::RasResetForTests(); }

    PppLink& Make(const lt::test::LinkWanted& wanted) { return links_.make(wanted); }

    lt::Instances owner_;
    QStringList boxes_;
    lt::test::LinkSet links_;
};

struct LinesCase {
    const char* what;
    std::vector<lt::test::LinkWanted> links;
    bool connected;
};

void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.what;
}

class Lines : public ConnectionCheck, public testing::WithParamInterface<LinesCase> {};

// Only the first listed line counts, and only while it is up.
TEST_P(Lines, AnswersForTheFirstListedLine) {
    const LinesCase& c = GetParam();
    for (const lt::test::LinkWanted& wanted : c.links) Make(wanted);
    Settle();
    EXPECT_EQ(Inet::DialUpConnected(), c.connected);
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Links, Lines,
    testing::Values(
        LinesCase{"none", {}, false}, LinesCase{"one line down", {{"ppp0", true, false}}, false},
        LinesCase{"one line up", {{"ppp0", true, true}}, true},
        LinesCase{"first down second up", {{"ppp0", true, false}, {"ppp1", true, true}}, false},
        LinesCase{"first up second down", {{"ppp0", true, true}, {"ppp1", true, false}}, true},
        LinesCase{"a tunnel that is up", {{"tun0", false, true}}, false},
        LinesCase{"tunnel before a line", {{"tun0", false, true}, {"ppp0", true, true}}, true}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (ch == ' ') ch = '_';
        }
        return name;
    });

TEST_F(ConnectionCheck, FollowsTheLineWhileTheEventLoopRuns) {
    EXPECT_FALSE(Inet::DialUpConnected());
    PppLink& line = Make({"ppp0", true, false});
    Settle();
    EXPECT_FALSE(Inet::DialUpConnected()) << "made, not yet up";

    struct Step {
        const char* what;
        bool (PppLink::*change)();
        bool connected;
    };
    const Step steps[] = {
        {"up", &PppLink::up, true},
        {"down", &PppLink::down, false},
        {"up again", &PppLink::up, true},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE((line.*step.change)()) << step.what;
        Settle();
        EXPECT_EQ(Inet::DialUpConnected(), step.connected) << step.what;
        EXPECT_EQ(Inet::DialUpConnected(), step.connected) << step.what << ", asked again";
    }

    ASSERT_TRUE(line.carrier(false));
    EXPECT_TRUE(CheckBecomes(false)) << "up, but the carrier is lost";
    ASSERT_TRUE(line.carrier(true));
    EXPECT_TRUE(CheckBecomes(true)) << "carrier back";

    line.close();  // hang-up
    Settle();
    EXPECT_FALSE(Inet::DialUpConnected()) << "hung up";
    EXPECT_TRUE(boxes_.isEmpty());
}

// 256 entries is all the check has room for: one more line and the listing fails.
TEST_F(ConnectionCheck, MoreLinesThanTheCheckHoldsShowsErrorAtEveryCheck) {
    EXPECT_FALSE(Inet::DialUpConnected());
    for (int i = 0; i <= 256; ++i) Make({("ppp" + std::to_string(i)).c_str(), true, true});
    Settle();

    EXPECT_FALSE(Inet::DialUpConnected());
    EXPECT_FALSE(Inet::DialUpConnected());
    EXPECT_EQ(boxes_, QStringList({"ERROR", "ERROR"}));

    links_.all().pop_back();
    Settle();
    EXPECT_TRUE(Inet::DialUpConnected()) << "256 lines fit, the first is up";
    EXPECT_EQ(boxes_.size(), 2);
}

// Where the link table cannot be read at all, there is no dial-up line, and no box either:
// it would come back at every check.
TEST_F(ConnectionCheck, NoLinkTableMeansNoLineAndNoBox) {
    Make({"ppp0", true, true});
    Settle();

    // Let no new file descriptor be opened while the layer first looks.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool connected = Inet::DialUpConnected();
    DWORD size = 0;
    DWORD count = 99;
    const DWORD listed = RasEnumConnectionsA(nullptr, &size, &count);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_FALSE(connected);
    EXPECT_EQ(listed, ERROR_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join('|').toStdString();

    lt::RasResetForTests();
    EXPECT_TRUE(Inet::DialUpConnected()) << "once the table can be read";
}

}  // namespace
