// Notices on the desktop: a Notify call to the notification service on the session bus,
// running or started by the bus, and the log when nothing owns the service's name.
#include "platform/desktop_notify.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/log_capture.h"
#include "tests/support/notification_bus.h"
#include "tests/support/run_until.h"

namespace {

using lt::test::NotificationBus;

bool Logged(const QString& line) {
    return lt::test::LogCapture::lines().contains(line);
}

class DesktopNoticeTest : public testing::Test {
  protected:
    // Qt connects to the session bus on first use and keeps that connection, so a process
    // can be pointed at one bus only.
    void UseBus(NotificationBus::Service service) {
        static bool used = false;
        if (used)
            GTEST_SKIP() << "this process already went to an earlier test's bus; run one test "
                            "a process, as ctest does";
        std::string why;
        bus = NotificationBus::Start(service, &why);
        if (!bus) GTEST_SKIP() << why;
        used = true;
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().toUtf8());
    }

    lt::test::LogCapture log;
    std::unique_ptr<NotificationBus> bus;
};

TEST_F(DesktopNoticeTest, GoesToTheServiceOwningTheNameAndToTheLogWhileNoneDoes) {
    UseBus(NotificationBus::Service::Running);
    if (IsSkipped()) return;
    const QString body = QStringLiteral("Spent £1.61.");
    lt::ShowNotice(QStringLiteral("Linetick budget"), body);
    ASSERT_TRUE(bus->WaitForCalls(1, 10000));
    const NotificationBus::Notify first = bus->Calls()[0];
    EXPECT_EQ(first.app, "Linetick");
    EXPECT_EQ(first.replaces, 0u) << "a new notice, never one put in place of another";
    EXPECT_EQ(first.icon, "linetick");
    EXPECT_EQ(first.summary, "Linetick budget");
    EXPECT_EQ(first.body, body);
    EXPECT_TRUE(first.actions.isEmpty());
    EXPECT_EQ(first.hints, (QVariantMap{{"desktop-entry", "linetick"}}));
    EXPECT_EQ(first.timeout, -1) << "the desktop's own time on screen";
    EXPECT_TRUE(lt::test::RunUntil(
        [] { return Logged(QStringLiteral("notice 1 sent to the desktop: Linetick budget")); },
        10000));

    // Offscreen there is no tray icon on show for a balloon either.
    ASSERT_TRUE(bus->SetOwned(false));
    lt::ShowNotice(QStringLiteral("Linetick budget"), QStringLiteral("Second."));
    EXPECT_TRUE(
        Logged(QStringLiteral("nothing on this desktop shows notices: Linetick budget - "
                              "Second.")));

    ASSERT_TRUE(bus->SetOwned(true));
    lt::ShowNotice(QStringLiteral("Linetick budget"), QStringLiteral("Third."));
    ASSERT_TRUE(bus->WaitForCalls(2, 10000));
    EXPECT_EQ(bus->Calls()[1].body, "Third.");
    EXPECT_EQ(bus->Calls().size(), 2u);
}

TEST_F(DesktopNoticeTest, GoesToAServiceTheBusStartsOnTheFirstCall) {
    UseBus(NotificationBus::Service::OnDemand);
    if (IsSkipped()) return;
    lt::ShowNotice(QStringLiteral("Linetick budget"), QStringLiteral("Started for this."));
    ASSERT_TRUE(bus->WaitForCalls(1, 15000));
    EXPECT_EQ(bus->Calls()[0].body, "Started for this.");
}

}  // namespace
