// The player's window worked out from an MPRIS player's PlaybackStatus and Metadata, which any program on the
// session bus may fill with any values of any type, and the playlist file written from it.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzFolder.h"
#include "platform/mpris/PlayerView.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

namespace {

QString Text(FuzzedDataProvider& input) {
    const std::string bytes = input.ConsumeRandomLengthString(96);
    // Either UTF-8 (as the bus gives) or raw UTF-16 units, lone surrogates included.
    if (input.ConsumeBool()) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return QString(reinterpret_cast<const QChar*>(bytes.data()), static_cast<qsizetype>(bytes.size() / 2));
}

QVariant Value(FuzzedDataProvider& input, int depth) {
    switch (input.ConsumeIntegralInRange(0, depth > 0 ? 7 : 8)) {
    case 0:
        return Text(input);
    case 1:
        return QStringList{Text(input), Text(input)};
    case 2:
        return QVariant::fromValue(input.ConsumeIntegral<qlonglong>());
    case 3:
        return QVariant::fromValue(input.ConsumeIntegral<qulonglong>());
    case 4:
        return input.ConsumeFloatingPoint<double>();
    case 5:
        return QByteArray::fromStdString(input.ConsumeRandomLengthString(64));
    case 6:
        return input.ConsumeBool();
    case 7:
        return QVariant();
    default:
        return QVariantList{Value(input, depth + 1), Value(input, depth + 1)};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const QString keys[] = {QStringLiteral("xesam:artist"), QStringLiteral("xesam:title"),
                                   QStringLiteral("xesam:url"), QStringLiteral("mpris:length")};
    const QString status = input.ConsumeBool() ? QStringLiteral("Playing") : Text(input);
    QVariantMap metadata;
    for (int round = 0; round < 6 && input.remaining_bytes() > 0; ++round) {
        const std::size_t which = input.ConsumeIntegralInRange<std::size_t>(0, 4);
        metadata.insert(which < 4 ? keys[which] : Text(input), Value(input, 0));
    }

    const PlayerView view = ViewOfPlayer(status, metadata);
    Check(view.playState == 0 || view.playState == 1 || view.playState == 3);
    Check(view.lengthSeconds >= -1);
    // The playlist has exactly its three lines, whatever the song and the path hold.
    const std::string playlist = PlaylistText(view);
    std::size_t breaks = 0;
    for (std::size_t at = 0; at < playlist.size(); ++at) {
        if (playlist[at] == '\r' || playlist[at] == '\n') {
            Check(playlist.compare(at, 2, "\r\n") == 0);
            ++breaks;
            ++at;
        }
    }
    Check(breaks == 3 && playlist.starts_with("#EXTM3U\r\n#EXTINF:"));
    return 0;
}
