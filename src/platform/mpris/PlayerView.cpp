#include "platform/mpris/PlayerView.h"

#include <QDBusArgument>
#include <QFile>
#include <QStringList>
#include <QUrl>

namespace kestrelite {
namespace {

// Values nested in a variant arrive as a QDBusArgument when the bus delivered them, as plain values when a
// caller built the map itself.
QStringList ToStringList(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    }
    if (value.typeId() == QMetaType::QString) {
        return {value.toString()};
    }
    return value.toStringList();
}

std::int64_t LengthSeconds(const QVariant& value) {
    bool ok = false;
    const qlonglong microseconds = value.toLongLong(&ok);
    if (!value.isValid() || !ok || microseconds < 0) {
        return -1;
    }
    return microseconds / 1000000;
}

// The local path of a xesam:url, in the file system's encoding; empty for an address that is no local file.
std::string LocalPath(const QUrl& url) {
    return url.isLocalFile() ? QFile::encodeName(url.toLocalFile()).toStdString() : std::string();
}

// The first caption number whose "N. " the song's text does not hold; a text of n bytes holds at most n / 3
// of them, so the search ends.
std::int64_t CaptionNumber(const std::string& song) {
    std::int64_t number = 1;
    while (song.find(std::to_string(number) + ". ") != std::string::npos) {
        ++number;
    }
    return number;
}

} // namespace

QVariantMap PropertyMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    return value.toMap();
}

PlayerView ViewOfPlayer(const QString& playbackStatus, const QVariantMap& metadata) {
    PlayerView view;
    view.playState = playbackStatus == QLatin1String("Playing") ? 1 : playbackStatus == QLatin1String("Paused") ? 3 : 0;
    view.lengthSeconds = LengthSeconds(metadata.value(QStringLiteral("mpris:length")));

    const QUrl url(metadata.value(QStringLiteral("xesam:url")).toString());

    QStringList parts;
    const QString artist = ToStringList(metadata.value(QStringLiteral("xesam:artist"))).join(QStringLiteral(", "));
    const QString title = metadata.value(QStringLiteral("xesam:title")).toString();
    for (const QString& part : {artist, title}) {
        if (!part.isEmpty()) {
            parts << part;
        }
    }
    QString song = parts.join(QStringLiteral(" - "));
    if (song.isEmpty()) {
        song = url.fileName();
    }
    if (!song.isEmpty()) {
        view.songName = song.toStdString();
        const std::int64_t number = CaptionNumber(view.songName);
        view.playlistPosition = number - 1;
        view.caption = std::to_string(number) + ". " + view.songName + " - Winamp";
    }
    return view;
}

PlayerTags TagsOfPlayer(const QVariantMap& metadata) {
    const auto text = [&metadata](const char* key) {
        return metadata.value(QLatin1String(key)).toString().toStdString();
    };
    const auto list = [&metadata](const char* key) { return ToStringList(metadata.value(QLatin1String(key))); };
    const QStringList genres = list("xesam:genre");
    return PlayerTags{
        .trackPath = LocalPath(QUrl(metadata.value(QStringLiteral("xesam:url")).toString())),
        .title = text("xesam:title"),
        .artist = list("xesam:artist").join(QStringLiteral(", ")).toStdString(),
        .album = text("xesam:album"),
        .genre = genres.isEmpty() ? std::string() : genres.first().toStdString(),
        .comment = list("xesam:comment").join(QLatin1Char(' ')).toStdString(),
        .lengthSeconds = LengthSeconds(metadata.value(QStringLiteral("mpris:length"))),
    };
}

} // namespace kestrelite
