// ots_relay: the proxy control alone on the native sockets the program ships, for the relay benchmarks. It listens
// on 127.0.0.1:PORT and relays the way the main object does (raw chunks and server frames straight back through
// Ots, client frames through AIMToServer), without the profile engine, the tray or the dialogs. Comparing it with
// the whole program tells the proxy's own cost from the rest. Runs until it is terminated (SIGTERM).
//
//   ots_relay PORT

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QCoreApplication>

#include "platform/socket/NativeSocketFactory.h"
#include "proxy/Ots.h"
#include "proxy/OtsOwner.h"

namespace {

// Hands everything back to the proxy, as the main object's handlers do when no profile is captured.
class Relay : public kestrelite::OtsOwner {
public:
    void Attach(kestrelite::Ots& ots) { ots_ = &ots; }

    void AIMIn(std::int16_t Index, kestrelite::Bytes& data) override { ots_->ServerToAIM(Index, data); }
    void AIMOut(std::int16_t Index, kestrelite::Bytes& data) override { ots_->AIMToServer(Index, data); }
    bool RelaysRawBytesUnchanged() const override { return true; }
    void DataIn(std::int16_t Index, std::uint16_t, kestrelite::Bytes& data) override { ots_->SendSock(0, Index, data); }
    void DataOut(std::int16_t Index, std::uint16_t, kestrelite::Bytes& data) override {
        ots_->SendSock(1, Index, data);
    }
    void SocketEvent(std::int16_t, std::string&) override {}
    void ConnectionClosed(std::int16_t) override {}

private:
    kestrelite::Ots* ots_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long port = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (port < 1 || port > 65535) {
        std::fprintf(stderr, "usage: ots_relay PORT\n");
        return 2;
    }
    kestrelite::NativeSocketFactory sockets;
    Relay relay;
    kestrelite::Ots ots(sockets, relay);
    relay.Attach(ots);
    std::string error;
    if (!ots.StartListen(static_cast<std::uint16_t>(port), error)) {
        std::fprintf(stderr, "ots_relay: %s\n", error.c_str());
        return 1;
    }
    return QCoreApplication::exec();
}
