#include "platform/notify/DesktopNotifications.h"

#include <utility>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace kestrelite {
namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

bool DesktopNotifications::Available() const {
    QDBusConnectionInterface* daemon = bus_.isConnected() ? bus_.interface() : nullptr;
    if (daemon == nullptr) {
        return false;
    }
    if (daemon->isServiceRegistered(Service).value()) {
        return true;
    }
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(Service);
}

bool DesktopNotifications::Notify(const QString& summary, const QString& body) {
    if (!bus_.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, QStringLiteral("/org/freedesktop/Notifications"),
                                                       Service, QStringLiteral("Notify"));
    // The desktop entry lets the desktop group the notifications under the program and show its settings.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("kestrelite")}};
    // No id to replace (0), no actions, and the service's own expiry (-1).
    call << QString(AppName) << 0U << QString(AppIcon) << summary << body << QStringList() << hints << -1;
    return bus_.send(call);
}

} // namespace kestrelite
