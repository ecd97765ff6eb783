#pragma once

// A small MPRIS player for the tests: its own connection to the session bus, the well-known name
// org.mpris.MediaPlayer2.<name>, and the Player interface's PlaybackStatus and Metadata properties, with
// PropertiesChanged sent whenever the test changes them.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kestrelite::test {

/// The Metadata of a song: its artist, title, length in microseconds and address.
inline QVariantMap Song(const QString& artist, const QString& title, qlonglong microseconds,
                        const QString& url = QStringLiteral("file:///music/song.mp3")) {
    return {{QStringLiteral("xesam:artist"), QStringList{artist}},
            {QStringLiteral("xesam:title"), title},
            {QStringLiteral("mpris:length"), microseconds},
            {QStringLiteral("xesam:url"), url}};
}

class FakePlayer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)

public:
    FakePlayer(const QString& name, const QString& status, const QVariantMap& metadata)
        : connectionName_(QStringLiteral("fake-player-") + name),
          service_(QStringLiteral("org.mpris.MediaPlayer2.") + name), status_(status), metadata_(metadata) {}

    ~FakePlayer() override { Quit(); }

    /// Connects to the session bus, offers the properties and takes the player's name. False on failure.
    bool Run() {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
        return bus.isConnected() &&
               bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), this,
                                  QDBusConnection::ExportAllProperties) &&
               bus.registerService(service_);
    }

    /// Leaves the bus, as a player that quits does.
    void Quit() { QDBusConnection::disconnectFromBus(connectionName_); }

    /// Gives up the player's name while staying connected.
    void DropName() { QDBusConnection(connectionName_).unregisterService(service_); }

    QString PlaybackStatus() const { return status_; }
    QVariantMap Metadata() const { return metadata_; }

    void SetStatus(const QString& status) {
        status_ = status;
        Announce({{QStringLiteral("PlaybackStatus"), status_}});
    }

    void SetMetadata(const QVariantMap& metadata) {
        metadata_ = metadata;
        Announce({{QStringLiteral("Metadata"), metadata_}});
    }

    void SetBoth(const QString& status, const QVariantMap& metadata) {
        status_ = status;
        metadata_ = metadata;
        Announce({{QStringLiteral("PlaybackStatus"), status_}, {QStringLiteral("Metadata"), metadata_}});
    }

    /// Says that the properties changed without giving them, so a listener has to ask.
    void Invalidate(const QString& status, const QVariantMap& metadata) {
        status_ = status;
        metadata_ = metadata;
        Send(QVariantMap(), {QStringLiteral("PlaybackStatus"), QStringLiteral("Metadata")});
    }

private:
    void Announce(const QVariantMap& changed) { Send(changed, {}); }

    void Send(const QVariantMap& changed, const QStringList& invalidated) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << invalidated;
        QDBusConnection(connectionName_).send(signal);
    }

    QString connectionName_;
    QString service_;
    QString status_;
    QVariantMap metadata_;
};

} // namespace kestrelite::test
