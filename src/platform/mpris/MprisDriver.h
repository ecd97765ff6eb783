#pragma once

// Keeps the media player's main window (class "Winamp v1.x") in the desktop for the MPRIS players on a
// D-Bus session bus, so that the player probe and the window hooks work as they do with the player itself:
// - the caption is "N. Artist - Title - Winamp" (N the track's playlist position + 1, the first number whose
//   "N. " the song's text does not hold; "Winamp" without a track);
// - the window answers the play-state, track-length and playlist-position questions from values cached here,
//   so an answer never waits for D-Bus and may be asked from any thread;
// - a Metadata change reaches the window's watches as WM_SETTEXT, a PlaybackStatus change as the player's
//   play, pause or stop command (WM_COMMAND), a player that appears as a new window in the foreground
//   (WM_NEWWINDOW to the Program Manager) and the last player leaving the bus as WM_CLOSE, then the window goes.
// The active player's tags (TagsOfPlayer), with the playing file's path, are cached beside the answers, for the
// tag reader on any thread.
// With several players the window shows the first one (in order of appearance) that is playing, else the first.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "core/PlayerTags.h"
#include "platform/window/Desktop.h"

namespace kestrelite {

class MprisDriver : public QObject {
    Q_OBJECT

public:
    /// A driver for the players on `bus` that keeps their window in `desktop`. Nothing happens until Start.
    /// The desktop must outlive the driver.
    MprisDriver(Desktop& desktop, QDBusConnection bus, QObject* parent = nullptr);

    /// Takes the player's window out of the desktop without announcing a close.
    ~MprisDriver() override;

    /// Finds the players already on the bus and follows players coming, changing and going from now on.
    /// Returns false, and does nothing, when the bus is not connected.
    bool Start();

    /// The player's window, or 0 while no player is on the bus.
    WindowHandle PlayerWindow() const { return window_; }

    /// The tags of the track the window shows, from the values cached here: never waits for D-Bus, and may be
    /// asked from any thread. Empty (length -1) while no player is on the bus.
    PlayerTags CurrentTags() const;

private slots:
    void OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void OnPropertiesChanged(const QDBusMessage& message);

private:
    struct Player {
        QString service;
        QString owner;
        QString status;
        QVariantMap metadata;
        bool loaded = false;
    };
    struct Shared;

    void AddPlayer(const QString& service, const QString& owner);
    void RemovePlayer(const QString& service);
    void Load(const QString& service, const QString& owner);
    void Refresh();
    const Player* ActivePlayer() const;

    Desktop& desktop_;
    QDBusConnection bus_;
    bool started_ = false;
    std::vector<Player> players_;
    WindowHandle window_ = 0;
    std::shared_ptr<Shared> shared_;
};

} // namespace kestrelite
