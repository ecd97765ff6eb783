/*
 * Checks that DesktopNotifications sees a notification service on the session bus only while one
 * is registered. It must send the summary and body with the program's name, icon and desktop-entry
 * hint, and fail without sending when its bus is not connected. ServiceOnTheBus puts a fake
 * service under the standard name and path on a separate named connection.
 */
#include "platform/notify/DesktopNotifications.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "support/FakeNotifications.h"

namespace kestrelite {
namespace {

// The service on a connection of its own, as a desktop's notification daemon is.
class ServiceOnTheBus {
public:
    bool Run() {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, Name);
        // The && chain stops at the first failure: connecting, exporting the fake's slots, or
        // claiming the service name.
        return bus.isConnected() &&
               bus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots) &&
               bus.registerService("org.freedesktop.Notifications");
    }
    // Closing the named connection ends the fake service's presence on the bus once the object
    // goes.
    ~ServiceOnTheBus() { QDBusConnection::disconnectFromBus(Name); }

    test::FakeNotifications service;

private:
    static constexpr const char* Name = "test-notification-service";
};

TEST(DesktopNotificationsTest, ReachesTheServiceOnceOneRuns) {
    DesktopNotifications notifications(QDBusConnection::sessionBus());
    // Available is asked again once the service runs and must then be true, so it is decided at
    // each call, not at construction.
    EXPECT_FALSE(notifications.Available());

    ServiceOnTheBus daemon;
    ASSERT_TRUE(daemon.Run());
    ASSERT_TRUE(notifications.Available());
    ASSERT_TRUE(notifications.Notify("Kestrelite is not listening", "port 1080 is in use"));
    // The call reaches the fake asynchronously, so the test waits until exactly one notification
    // has arrived before reading it.
    ASSERT_TRUE(test::WaitUntil([&] { return daemon.service.Received().size() == 1; }));
    const test::ReceivedNotification shown = daemon.service.Received().front();
    EXPECT_EQ(shown.appName, "Kestrelite");
    EXPECT_EQ(shown.appIcon, "kestrelite");
    EXPECT_EQ(shown.summary, "Kestrelite is not listening");
    EXPECT_EQ(shown.body, "port 1080 is in use");
    EXPECT_EQ(shown.hints.value("desktop-entry").toString(), "kestrelite");
}

TEST(DesktopNotificationsTest, WithoutABusNothingIsAvailable) {
    // A connection made only from a name that was never connected has no bus, so Available and
    // Notify both give false.
    DesktopNotifications notifications(QDBusConnection(QStringLiteral("never connected")));
    EXPECT_FALSE(notifications.Available());
    EXPECT_FALSE(notifications.Notify("summary", "body"));
}

} // namespace
} // namespace kestrelite
