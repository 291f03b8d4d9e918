// The watcher's messages never hold the meter up: while "The last session cost ..." is
// open the watcher and the clock go on, a call made meanwhile is metered from its start,
// and its own message follows once the first is closed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <string>

#include "meter/inet.h"
#include "meter/main_window.h"
#include "meter/watcher_messages.h"
#include "settings/number_text.h"
#include "settings/settings_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/meter_fixture.h"
#include "tests/support/ppp_link.h"
#include "tests/support/seed.h"

namespace {

using lt::SettingsStore;
namespace keys = lt::keys;

// Runs the event loop until done() holds; false when it does not within ten seconds.
bool RunUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

class OpenMessageTest : public lt::test::MeterFixture {
  protected:
    OpenMessageTest() {
        // Every message box goes through the recorder; none may open inside another.
        owner.seams.msgBox = [this](const QString& text) {
            messages << text;
            ++open;
            deepest = std::max(deepest, open);
            if (onMessage) onMessage(text);
            --open;
        };
    }

    // Weekday peak at 4 p a minute, the cost told after each call.
    Form1& Start() {
        lt::test::SeedNormalStart({{keys::kTotal, "100"}});
        return MeterFixture::Start();
    }

    int open = 0;
    int deepest = 0;
};

TEST_F(OpenMessageTest, ACallMadeWhileTheMessageIsOpenIsMeteredFromItsStart) {
    Form1& f = Start();
    QStringList shownWhileFirstOpen;
    QString totalWhileFirstOpen;
    onMessage = [&](const QString& text) {
        if (text != "The last session cost 5 p") return;
        EXPECT_EQ(f.Label12->text(), "0");  // already reset for the next call
        MakeCall(f, 30);                    // 30 s at 4 p: 2 p, counted from its first second
        shownWhileFirstOpen = messages;
        totalWhileFirstOpen = SettingsStore::Get(keys::kTotal);
    };
    MakeCall(f, 75);  // 5 p
    EXPECT_TRUE(messages.isEmpty()) << "shown inside the watcher's tick";
    ProcessEvents();

    EXPECT_EQ(totalWhileFirstOpen, "107");
    EXPECT_EQ(shownWhileFirstOpen, QStringList{"The last session cost 5 p"});
    EXPECT_EQ(messages, (QStringList{"The last session cost 5 p", "The last session cost 2 p"}));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(SettingsStore::Get(keys::kTotal), "107");
    EXPECT_EQ(f.Label19->text(), "107");
}

TEST_F(OpenMessageTest, TheTimersTickOnWhileTheMessageIsOpen) {
    Form1& f = Start();
    bool counted = false;
    onMessage = [&](const QString&) {
        // Nothing here drives a timer: the hub and the clock tick on their own.
        lineUp = true;
        counted = RunUntil(
            [&] { return f.Timer1.Enabled() && lt::Parse(f.Label12->text()).value_or(0) >= 2; });
        lineUp = false;
    };
    MakeCall(f, 75);
    ProcessEvents();
    EXPECT_TRUE(counted) << "seconds counted while open: " << f.Label12->text().toStdString();
    ASSERT_TRUE(RunUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages.back(), "The last session cost 0 p");
    EXPECT_EQ(SettingsStore::Get(keys::kTotal), "105");
}

TEST_F(OpenMessageTest, OnlyCostsWaitTheirTurnAnErrorMeanwhileIsLogged) {
    lt::test::LogCapture log;
    lt::meter::WatcherMessages watcher;
    onMessage = [&](const QString& text) {
        if (text == "cost A") {
            watcher.ShowError("ERROR");  // not shown, not kept
            watcher.PostCost("cost B");  // waits
        } else if (text == "ERROR") {
            watcher.PostCost("cost C");  // waits for the error's box too
        }
    };
    watcher.PostCost("cost A");
    ProcessEvents();
    EXPECT_EQ(messages, (QStringList{"cost A", "cost B"}));
    EXPECT_FALSE(log.lines().filter("not shown").isEmpty());

    watcher.ShowError("ERROR");  // nothing open: shown, and the check waits on it
    EXPECT_EQ(messages.back(), "ERROR");
    ProcessEvents();
    EXPECT_EQ(messages, (QStringList{"cost A", "cost B", "ERROR", "cost C"}));
    EXPECT_EQ(deepest, 1);
}

// The watcher's own check and its own timers, on real links: more lines than the check
// has room for make its listing fail, and the "ERROR" that brings is only logged while
// the cost message is open, then shown once it is closed.
TEST_F(OpenMessageTest, TheChecksErrorWaitsForNoOpenMessage) {
    std::string why;
    if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
    lt::test::LinkSet links;
    lt::test::PppLink& line = links.make({"ppp0", true, true});
    if (!line.carrier(true)) GTEST_SKIP() << "no carrier on the PPP-type link";
    ASSERT_TRUE(RunUntil([&] { return Inet::DialUpConnected([](const QString&) {}); }));
    lt::test::SeedNormalStart({{keys::kTotal, "100"}});
    Form1& f = owner.Get<Form1>();  // with its own check
    for (int i = 0; i < 75; ++i) f.Timer1.Fire();

    lt::test::LogCapture log;
    bool loggedWhileOpen = false;
    onMessage = [&](const QString& text) {
        if (!text.startsWith("The last session cost")) return;
        for (int i = 1; i <= 257; ++i)
            links.make({("ppp" + std::to_string(i)).c_str(), true, true});
        loggedWhileOpen = RunUntil([&] { return !log.lines().filter("not shown").isEmpty(); });
    };
    line.close();  // hang-up, seen by the watcher's next tick
    ASSERT_TRUE(RunUntil([&] { return messages.contains("ERROR"); }))
        << messages.join('|').toStdString();
    EXPECT_TRUE(loggedWhileOpen);
    EXPECT_TRUE(messages.front().startsWith("The last session cost"))
        << messages.front().toStdString();
    EXPECT_EQ(messages.indexOf("ERROR"), 1);
    EXPECT_EQ(deepest, 1);
}

}  // namespace
