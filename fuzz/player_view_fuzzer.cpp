// The player's window worked out from an MPRIS player's PlaybackStatus and Metadata as the program receives them.
// The input is the body of a D-Bus message, written byte for byte onto a peer connection of the program's D-Bus
// library: the arguments of a PropertiesChanged signal ("sa{sv}as") or a GetAll answer ("a{sv}"). The library
// checks and demarshals it as it does what a player on the session bus sends; the arguments then take the MPRIS
// driver's way (PropertyMap, ViewOfPlayer). Any program on the session bus may send such bytes.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVirtualObject>

#include "FuzzFolder.h"
#include "platform/mpris/PlayerView.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

namespace {

const QString MprisPath = QStringLiteral("/org/mpris/MediaPlayer2");

// Turns of the event loop in a row without an answer before a message counts as stuck in the library.
constexpr int MaxIdleTurns = 20000;
constexpr useconds_t IdleSleepMicroseconds = 100;

// The view keeps to its form whatever the player sent.
void CheckView(const PlayerView& view) {
    Check(view.playState == 0 || view.playState == 1 || view.playState == 3);
    Check(view.lengthSeconds >= -1);
    Check(view.playlistPosition >= 0 && view.caption.ends_with("Winamp"));
    // The caption's number is one that the song does not hold, so the title cleaning gives the song back whole.
    Check(view.songName.find(std::to_string(view.playlistPosition + 1) + ". ") == std::string::npos);
}

// The arguments as MprisDriver reads them: the changed properties of a PropertiesChanged signal, or the
// properties of a GetAll answer.
void ReadArguments(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    QVariantMap properties;
    if (message.member() == QLatin1String("PropertiesChanged")) {
        if (args.size() < 2) {
            return;
        }
        static_cast<void>(args.at(0).toString());
        properties = PropertyMap(args.at(1));
        if (args.size() > 2) {
            static_cast<void>(args.at(2).toStringList());
        }
    } else if (!args.isEmpty()) {
        properties = PropertyMap(args.at(0));
    }
    const QString status = properties.value(QStringLiteral("PlaybackStatus")).toString();
    CheckView(ViewOfPlayer(status, PropertyMap(properties.value(QStringLiteral("Metadata")))));
}

class Receiver : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        ReadArguments(message);
        ++handled;
        return true;
    }
    int handled = 0;
};

// A D-Bus message in little-endian order: a method call that wants no reply, to the player's path, with the
// member, the signature and the body given.
class MessageWriter {
public:
    std::string Build(std::string_view member, std::string_view signature, std::string_view body) {
        out_.clear();
        // byte 0: "l" little-endian; 1: type 1, method call; 2: flags 1, no reply expected; 3: version 1
        out_ += std::string("l\x01\x01\x01", 4);
        U32(static_cast<std::uint32_t>(body.size())); // bytes 4-7: body length
        U32(++serial_);                               // bytes 8-11: serial, never 0
        const std::size_t fieldsLength = out_.size();
        U32(0);                                           // bytes 12-15: the header fields' length, filled in below
        Field(1, "o", MprisPath.toStdString());           // path
        Field(2, "s", "org.freedesktop.DBus.Properties"); // interface
        Field(3, "s", std::string(member));               // member
        Field(8, "g", std::string(signature));            // signature of the body
        const auto length = static_cast<std::uint32_t>(out_.size() - 16);
        for (int i = 0; i < 4; ++i) {
            out_[fieldsLength + i] = static_cast<char>(length >> (8 * i) & 0xFF);
        }
        Align(8);
        out_ += body;
        return out_;
    }

private:
    void Align(std::size_t n) { out_.resize((out_.size() + n - 1) / n * n, '\0'); }
    void U32(std::uint32_t value) {
        Align(4);
        for (int i = 0; i < 4; ++i) {
            out_ += static_cast<char>(value >> (8 * i) & 0xFF);
        }
    }
    // A header field: a struct of the field code and a variant.
    void Field(char code, const char* type, const std::string& value) {
        Align(8);
        out_ += code;
        out_ += std::string(1, '\x01') + type + '\0'; // the variant's signature: one type
        if (type[0] == 'g') {
            out_ += static_cast<char>(value.size());
        } else {
            U32(static_cast<std::uint32_t>(value.size()));
        }
        out_ += value + '\0';
    }

    std::string out_;
    std::uint32_t serial_ = 0;
};

// The D-Bus library's side: a server on a socket in the fuzz folder, whose connections deliver every call to the
// player's path to the receiver; and the raw side the fuzzer writes through, authenticated as this user.
class Peer {
public:
    Peer() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "kestrelite-fuzz";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        // The library warns about every argument of an unexpected type; the fuzzer sends little else.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        path_ = (fuzz::Folder().Path() / "bus").string();
        server_ = new QDBusServer(QStringLiteral("unix:path=") + QString::fromStdString(path_));
        Check(server_->isConnected());
        QObject::connect(server_, &QDBusServer::newConnection, server_, [this](const QDBusConnection& connection) {
            connection_ = connection;
            connection_.registerVirtualObject(MprisPath, &receiver_, QDBusConnection::SingleNode);
        });
    }

    /// Sends one message with body; true when the library handed it to the receiver, false when it refused
    /// the bytes and dropped the connection (a body that does not match its signature).
    bool Deliver(std::string_view member, std::string_view signature, std::string_view body) {
        if (raw_ < 0) {
            Connect();
        }
        const int before = receiver_.handled;
        std::string bytes = writer_.Build(member, signature, body);
        bool dropped = false;
        RunUntil([&] {
            bool moved = false;
            while (!bytes.empty()) {
                const ssize_t sent = ::send(raw_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent <= 0) {
                    dropped = sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
                    break;
                }
                bytes.erase(0, static_cast<std::size_t>(sent));
                moved = true;
            }
            char buffer[4096];
            const ssize_t got = ::recv(raw_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                dropped = true;
            }
            return std::pair{receiver_.handled != before || dropped, moved || got > 0};
        });
        if (dropped) {
            Disconnect();
        }
        return !dropped;
    }

private:
    void Connect() {
        raw_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        Check(raw_ >= 0 && path_.size() < sizeof address.sun_path);
        path_.copy(address.sun_path, path_.size());
        Check(::connect(raw_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
        // The authentication: a zero byte, then EXTERNAL with this user's id as hexadecimal ASCII digits.
        std::string hex;
        for (const char digit : std::to_string(::getuid())) {
            hex += "3" + std::string(1, digit);
        }
        const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
        Check(::send(raw_, hello.data(), hello.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello.size()));
        std::string answer;
        RunUntil([&] {
            char buffer[256];
            const ssize_t got = ::recv(raw_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                answer.append(buffer, static_cast<std::size_t>(got));
            }
            Check(got != 0);
            return std::pair{answer.find("\r\n") != std::string::npos, got > 0};
        });
        Check(answer.starts_with("OK "));
        const std::string begin = "BEGIN\r\n";
        Check(::send(raw_, begin.data(), begin.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(begin.size()));
        RunUntil([&] { return std::pair{connection_.isConnected(), false}; });
    }

    void Disconnect() {
        ::close(raw_);
        raw_ = -1;
        if (!connection_.name().isEmpty()) {
            QDBusConnection::disconnectFromPeer(connection_.name());
        }
        connection_ = QDBusConnection(QString());
    }

    // Turns the event loop until step says done; step also says whether anything moved. Fails the run when
    // nothing moves for MaxIdleTurns turns in a row.
    template <typename Step> static void RunUntil(Step step) {
        int idle = 0;
        while (true) {
            QCoreApplication::processEvents();
            const auto [done, moved] = step();
            if (done) {
                return;
            }
            idle = moved ? 0 : idle + 1;
            Check(idle < MaxIdleTurns);
            if (idle > 1) {
                ::usleep(IdleSleepMicroseconds);
            }
        }
    }

    std::string path_;
    QDBusServer* server_ = nullptr;
    QDBusConnection connection_{QString()};
    Receiver receiver_;
    MessageWriter writer_;
    int raw_ = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Peer peer;
    if (size == 0) {
        return 0;
    }
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        peer.Deliver("PropertiesChanged", "sa{sv}as", body);
    } else {
        peer.Deliver("GetAll", "a{sv}", body);
    }
    return 0;
}
