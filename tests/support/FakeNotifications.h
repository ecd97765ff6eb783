#pragma once

// A small notification service (org.freedesktop.Notifications) for the tests: its Notify keeps every
// notification it is sent. Whoever offers it on a bus registers it at /org/freedesktop/Notifications; it may
// answer from a thread of its own.

#include <mutex>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

namespace kestrelite::test {

struct ReceivedNotification {
    QString appName;
    QString appIcon;
    QString summary;
    QString body;
    QVariantMap hints;
};

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QVector<ReceivedNotification> Received() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }

    /// "summary: body" of every notification so far.
    QStringList Shown() const {
        QStringList shown;
        for (const ReceivedNotification& notification : Received()) {
            shown << notification.summary + ": " + notification.body;
        }
        return shown;
    }

public slots:
    uint Notify(const QString& appName, uint, const QString& appIcon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int) {
        const std::lock_guard lock(mutex_);
        received_.append({appName, appIcon, summary, body, hints});
        return static_cast<uint>(received_.size());
    }
    QStringList GetCapabilities() const { return {"body"}; }

private:
    mutable std::mutex mutex_;
    QVector<ReceivedNotification> received_;
};

} // namespace kestrelite::test
