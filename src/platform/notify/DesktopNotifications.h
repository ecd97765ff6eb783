#pragma once

// The desktop's notification service (org.freedesktop.Notifications) on a bus: messages shown where the desktop
// shows its notifications, rather than in a balloon that the tray host may draw anywhere.

#include <QDBusConnection>
#include <QString>

namespace kestrelite {

class DesktopNotifications {
public:
    /// The program's name and icon (its installed icon name), as the notifications show them.
    static constexpr const char* AppName = "Kestrelite";
    static constexpr const char* AppIcon = "kestrelite";

    explicit DesktopNotifications(QDBusConnection bus);

    /// Whether a notification service runs on the bus now, or the bus can start one.
    bool Available() const;
    /// Asks the service to show a notification with summary and body; the answer is not awaited, so a slow
    /// service never holds up the caller. False when there is no bus to ask.
    bool Notify(const QString& summary, const QString& body);

private:
    QDBusConnection bus_;
};

} // namespace kestrelite
