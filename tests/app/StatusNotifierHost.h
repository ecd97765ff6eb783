#pragma once

// A small tray host of the kind found on most Linux desktops, for the tests: a StatusNotifierItem watcher
// (org.kde.StatusNotifierWatcher) with a host registered, and a notification server (org.freedesktop.Notifications)
// that keeps what it was asked to show. Both answer from a thread of their own, since the program's side asks them
// with blocking calls from the thread the tests run on.

#include <mutex>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include "support/FakeNotifications.h"

namespace kestrelite::test {

class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
public:
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList RegisteredStatusNotifierItems() const;

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);

private:
    mutable std::mutex mutex_;
    QStringList items_;
};

class StatusNotifierHost {
public:
    /// Registers both services on the session bus; ok() tells whether that worked.
    StatusNotifierHost();
    ~StatusNotifierHost();
    StatusNotifierHost(const StatusNotifierHost&) = delete;
    StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

    bool ok() const { return ok_; }
    /// The bus names of the items registered so far.
    QStringList Items() const { return watcher_.RegisteredStatusNotifierItems(); }
    QStringList Notifications() const { return notifications_.Shown(); }

private:
    QThread thread_;
    FakeWatcher watcher_;
    FakeNotifications notifications_;
    QDBusConnection connection_;
    bool ok_ = false;
};

} // namespace kestrelite::test
