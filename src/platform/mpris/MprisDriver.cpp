/*
 * Tracks MPRIS media players on the session bus and shows the active one as a desktop window of
 * PlayerWindowClass, which the player probe and hooks can read. Start subscribes to owner and
 * property changes and lists the players already present. AddPlayer and Load then fetch each
 * player's properties without waiting. Every change ends in Refresh. Refresh picks ActivePlayer,
 * stores its view and tags in Shared under the mutex, and then adds, retitles or closes the
 * window, sending WM_COMMAND when the play state changes.
 */
#include "platform/mpris/MprisDriver.h"

#include <algorithm>
#include <mutex>

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

#include "platform/mpris/PlayerView.h"

namespace kestrelite {
namespace {

const QString MprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString MprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Maps the view's play state to a player command: 1 becomes play, 3 becomes pause, and any other
// value becomes stop.
std::uint64_t CommandFor(std::int64_t playState) {
    switch (playState) {
    case 1:
        return PlayerCommandPlay;
    case 3:
        return PlayerCommandPause;
    default:
        return PlayerCommandStop;
    }
}

} // namespace

// The view the window answers from. The answerer may run on the worker thread while the user-interface
// thread replaces the view, so both go through the mutex.
struct MprisDriver::Shared {
    std::mutex mutex;
    PlayerView view;
    PlayerTags tags;

    // Only WM_USER questions are answered, with the question chosen by the wParam and lParam pair.
    // For example, wParam 1 with PlayerAskTrackLength returns lengthSeconds; any other pair
    // returns 0.
    std::int64_t Answer(WindowMessage message, std::uint64_t wParam, std::int64_t lParam) {
        if (message != WM_USER) {
            return 0;
        }
        std::lock_guard lock(mutex);
        if (wParam == 0 && lParam == PlayerAskPlayState) {
            return view.playState;
        }
        if (wParam == 1 && lParam == PlayerAskTrackLength) {
            return view.lengthSeconds;
        }
        if (wParam == 0 && lParam == PlayerAskPlaylistPosition) {
            return view.playlistPosition;
        }
        return 0;
    }
};

MprisDriver::MprisDriver(Desktop& desktop, QDBusConnection bus, QObject* parent)
    : QObject(parent), desktop_(desktop), bus_(std::move(bus)), shared_(std::make_shared<Shared>()) {}

MprisDriver::~MprisDriver() {
    // The window is destroyed only if Refresh has added one.
    if (window_ != 0) {
        desktop_.DestroyWindow(window_);
    }
}

bool MprisDriver::Start() {
    // A second call returns true and subscribes nothing again. With no bus connection it returns
    // false without setting started_, so a later call can retry.
    if (started_ || !bus_.isConnected()) {
        return started_;
    }
    started_ = true;
    // NameOwnerChanged arrives for every bus name; only MPRIS names are kept, and an empty new
    // owner means the name was released.
    bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                 SLOT(OnNameOwnerChanged(QString, QString, QString)));
    // Any sender: a player's signals come from its unique name, which is matched to the player below.
    bus_.connect(QString(), MprisPath, PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                 SLOT(OnPropertiesChanged(QDBusMessage)));

    // The bus daemon itself answers these at once; only calls to the players are made without waiting.
    const QDBusReply<QStringList> names = bus_.interface()->registeredServiceNames();
    if (names.isValid()) {
        for (const QString& name : names.value()) {
            if (name.startsWith(MprisPrefix)) {
                // The owner is stored because PropertiesChanged signals carry the player's unique
                // name as their sender, not its well-known name.
                const QDBusReply<QString> owner = bus_.interface()->serviceOwner(name);
                if (owner.isValid()) {
                    AddPlayer(name, owner.value());
                }
            }
        }
    }
    return true;
}

void MprisDriver::OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner) {
    Q_UNUSED(oldOwner);
    if (!name.startsWith(MprisPrefix)) {
        return;
    }
    if (newOwner.isEmpty()) {
        RemovePlayer(name);
    } else {
        AddPlayer(name, newOwner);
    }
}

void MprisDriver::OnPropertiesChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // The arguments are the interface name, the changed values, and optionally the names whose
    // values were invalidated without being sent. Changes to other interfaces are ignored.
    if (args.size() < 2 || args.at(0).toString() != PlayerInterface) {
        return;
    }
    const QVariantMap changed = PropertyMap(args.at(1));
    const QStringList invalidated = args.size() > 2 ? args.at(2).toStringList() : QStringList();
    for (Player& player : players_) {
        if (player.owner != message.service()) {
            continue;
        }
        if (changed.contains(QStringLiteral("PlaybackStatus"))) {
            player.status = changed.value(QStringLiteral("PlaybackStatus")).toString();
        }
        if (changed.contains(QStringLiteral("Metadata"))) {
            player.metadata = PropertyMap(changed.value(QStringLiteral("Metadata")));
        }
        // Invalidated properties arrive without values, so all of them are fetched again and the
        // player is updated when the answer comes.
        if (invalidated.contains(QStringLiteral("PlaybackStatus")) ||
            invalidated.contains(QStringLiteral("Metadata"))) {
            Load(player.service, player.owner);
        }
    }
    // Refresh runs after any player-interface change, whether or not a known player sent it.
    Refresh();
}

void MprisDriver::AddPlayer(const QString& service, const QString& owner) {
    const auto it =
        std::find_if(players_.begin(), players_.end(), [&service](const Player& p) { return p.service == service; });
    if (it != players_.end()) {
        // The same name with the same owner is a duplicate notice and changes nothing.
        if (it->owner == owner) {
            return;
        }
        // Another program took the name over: what it shows is not known until it answers.
        it->owner = owner;
        it->loaded = false;
    } else {
        // A new player starts unloaded, so ActivePlayer skips it until Load's answer arrives.
        players_.push_back(Player{service, owner, QString(), QVariantMap(), false});
    }
    Load(service, owner);
    // If the retaken player was the active one, it is now unloaded, so this Refresh can switch to
    // another player or close the window.
    Refresh();
}

void MprisDriver::RemovePlayer(const QString& service) {
    std::erase_if(players_, [&service](const Player& p) { return p.service == service; });
    Refresh();
}

void MprisDriver::Load(const QString& service, const QString& owner) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, MprisPath, PropertiesInterface, QStringLiteral("GetAll"));
    call << PlayerInterface;
    // The watcher belongs to this, and the finished handler deletes it with deleteLater.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // service and owner are captured by value so the answer can find its player again after
    // players_ has changed.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, service, owner](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *w;
        const auto it = std::find_if(players_.begin(), players_.end(),
                                     [&](const Player& p) { return p.service == service && p.owner == owner; });
        // The player left, or another program took its name, while the answer was on its way.
        if (it == players_.end()) {
            return;
        }
        if (!reply.isError()) {
            const QVariantMap properties = reply.value();
            it->status = properties.value(QStringLiteral("PlaybackStatus")).toString();
            it->metadata = PropertyMap(properties.value(QStringLiteral("Metadata")));
        }
        // A player that cannot tell its properties still runs: it shows as stopped, without a track.
        it->loaded = true;
        Refresh();
    });
}

PlayerTags MprisDriver::CurrentTags() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->tags;
}

// Returns the first loaded player whose status is Playing, or else the first loaded one, or null.
// For example, with A loaded and Paused, B unloaded and Playing, and C loaded and Playing, the
// result is C.
const MprisDriver::Player* MprisDriver::ActivePlayer() const {
    const Player* first = nullptr;
    for (const Player& player : players_) {
        if (!player.loaded) {
            continue;
        }
        if (player.status == QLatin1String("Playing")) {
            return &player;
        }
        if (first == nullptr) {
            first = &player;
        }
    }
    return first;
}

void MprisDriver::Refresh() {
    const Player* active = ActivePlayer();
    // With no loaded player, the tags are cleared and the window is closed.
    if (active == nullptr) {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->tags = PlayerTags();
        }
        if (window_ != 0) {
            // window_ is set to 0 before CloseWindow is called.
            const WindowHandle closing = std::exchange(window_, 0);
            desktop_.CloseWindow(closing);
        }
        return;
    }
    const PlayerView view = ViewOfPlayer(active->status, active->metadata);
    PlayerTags tags = TagsOfPlayer(active->metadata);
    PlayerView old;
    {
        std::lock_guard lock(shared_->mutex);
        old = std::exchange(shared_->view, view);
        shared_->tags = std::move(tags);
    }
    // A window that no longer exists is replaced by a new one. A new window starts with the
    // current caption and gets the answerer and BringUp, but no notices.
    if (window_ == 0 || !desktop_.IsWindow(window_)) {
        window_ = desktop_.AddWindow(PlayerWindowClass, view.caption);
        std::shared_ptr<Shared> shared = shared_;
        // The answerer holds its own shared_ptr, so Shared stays alive for it even after the
        // driver is gone.
        desktop_.SetAnswerer(window_, [shared](WindowMessage message, std::uint64_t wParam, std::int64_t lParam) {
            return shared->Answer(message, wParam, lParam);
        });
        desktop_.BringUp(window_);
        return;
    }
    // Both values are in place before either notice goes out: a hook compares title and state together.
    const WindowHandle window = window_;
    // Only changed values are announced. For example, the same caption with the play state going
    // from 1 to 3 sends only WM_COMMAND with the pause command.
    if (view.caption != old.caption) {
        desktop_.SetWindowText(window, view.caption);
    }
    if (view.playState != old.playState) {
        {
            // A hook that ran on the caption notice may have let a newer change through; that one tells its own.
            std::lock_guard lock(shared_->mutex);
            if (shared_->view.playState != view.playState) {
                return;
            }
        }
        // The command goes in wParam with lParam 0, which SubWinAMPMessage checks through
        // IsPlayerStateCommand.
        desktop_.SendMessage(window, WM_COMMAND, CommandFor(view.playState), 0);
    }
}

} // namespace kestrelite
