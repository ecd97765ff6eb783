#include "StatusNotifierHost.h"

#include <QCoreApplication>

namespace kestrelite::test {

QStringList FakeWatcher::RegisteredStatusNotifierItems() const {
    const std::lock_guard lock(mutex_);
    return items_;
}

void FakeWatcher::RegisterStatusNotifierItem(const QString& service) {
    {
        const std::lock_guard lock(mutex_);
        items_ << service;
    }
    emit StatusNotifierItemRegistered(service);
}

void FakeWatcher::RegisterStatusNotifierHost(const QString&) {}

StatusNotifierHost::StatusNotifierHost()
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kestrelite-test-tray-host")) {
    watcher_.moveToThread(&thread_);
    notifications_.moveToThread(&thread_);
    thread_.start();
    // Registered from the thread the objects live in, which answers the calls.
    QMetaObject::invokeMethod(
        &watcher_,
        [this] {
            ok_ = connection_.isConnected() &&
                  connection_.registerObject("/StatusNotifierWatcher", &watcher_, QDBusConnection::ExportAllContents) &&
                  connection_.registerObject("/org/freedesktop/Notifications", &notifications_,
                                             QDBusConnection::ExportAllSlots);
        },
        Qt::BlockingQueuedConnection);
    ok_ = ok_ && connection_.registerService("org.kde.StatusNotifierWatcher") &&
          connection_.registerService("org.freedesktop.Notifications");
}

StatusNotifierHost::~StatusNotifierHost() {
    connection_.unregisterService("org.kde.StatusNotifierWatcher");
    connection_.unregisterService("org.freedesktop.Notifications");
    QMetaObject::invokeMethod(
        &watcher_,
        [this] {
            connection_.unregisterObject("/StatusNotifierWatcher");
            connection_.unregisterObject("/org/freedesktop/Notifications");
            // They end on the thread that made them, with the rest of the test.
            watcher_.moveToThread(QCoreApplication::instance()->thread());
            notifications_.moveToThread(QCoreApplication::instance()->thread());
        },
        Qt::BlockingQueuedConnection);
    QDBusConnection::disconnectFromBus("kestrelite-test-tray-host");
    thread_.quit();
    thread_.wait();
}

} // namespace kestrelite::test
