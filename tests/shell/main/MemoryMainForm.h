#pragma once

// The main object on in-memory sockets, for the tests that need no real network: the test plays every client and
// server through the proxy's endpoints and moves the clock that the main object's timers run on. The system values
// come from a fixture machine, and there is no session bus unless the test brings one for its player.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <QDBusConnection>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "platform/socket/MemorySocketFactory.h"
#include "platform/sysinfo/ProcSystemQuery.h"
#include "platform/window/Desktop.h"
#include "shell/MainForm.h"
#include "support/EventLoop.h"
#include "support/FlapFrames.h"
#include "support/MainFormProbe.h"
#include "support/Socks4Messages.h"

namespace kestrelite::test {

/// A session bus that is not connected: the main object finds no player on it.
inline QDBusConnection NoBus() {
    return QDBusConnection(QStringLiteral("kestrelite-no-bus"));
}

/// The address of the messenger server that the tests' clients ask for.
constexpr std::uint32_t MessengerAddress = 0x0A000005; // 10.0.0.5

/// One connection through the proxy: the client's endpoint, that of the proxy's connection to the server, and the
/// proxy's slot.
struct ProxiedConnection {
    MemoryEndpoint* client = nullptr;
    MemoryEndpoint* server = nullptr;
    std::int16_t index = 0;
};

class MemoryMainForm {
public:
    /// A main object of the program folder over the "desktop" fixture machine, not started yet.
    explicit MemoryMainForm(const std::filesystem::path& folder, QDBusConnection bus = NoBus())
        : system_(std::filesystem::path(KESTRELITE_SYSINFO_FIXTURES) / "desktop"),
          form_(desktop_, {sockets_, std::move(bus), system_}, folder) {}

    MainForm& Form() { return form_; }
    MemorySocketFactory& Sockets() { return sockets_; }
    Desktop& WindowDesktop() { return desktop_; }

    /// A client that asked the proxy by SOCKS4 for ipv4:port and was granted once the server's side connected; a
    /// test failure, and null endpoints, when a step fails.
    ProxiedConnection Connect(std::uint32_t ipv4, std::uint16_t port) {
        // The proxy's first socket is its listener.
        MemoryEndpoint* client = sockets_.Request(*sockets_.Endpoints().front());
        if (client == nullptr) {
            ADD_FAILURE() << "the proxy did not accept the connection";
            return {};
        }
        const auto index = static_cast<std::int16_t>(client->tag / 2);
        client->Deliver(Request(port, ipv4));
        MemoryEndpoint* server = sockets_.LiveEndpoint(client->tag + 1);
        if (server == nullptr || server->state != SocketState::Connecting) {
            ADD_FAILURE() << "the proxy did not connect to the server";
            return {};
        }
        // A slot's sockets, and so their endpoints, serve one connection after another: what the one before got
        // and nobody read is not this one's.
        server->TakeSent();
        received_.erase(server);
        received_.erase(client);
        server->CompleteConnect();
        sockets_.RunPosted();
        if (client->TakeSent() != Grant(port, ipv4)) {
            ADD_FAILURE() << "the proxy did not grant the connection";
            return {};
        }
        return {client, server, index};
    }
    ProxiedConnection ConnectToMessenger() { return Connect(MessengerAddress, 5190); }

    /// Runs the event loop and the sockets' posted work until done() is true or timeoutMs has passed; returns done().
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        return test::WaitUntil(
            [&] {
                sockets_.RunPosted();
                return done();
            },
            timeoutMs);
    }

    /// The next whole FLAP frame sent out on the endpoint, header included; nullopt when none comes in time.
    std::optional<std::string> ReadFrame(MemoryEndpoint& endpoint, int timeoutMs = 5000) {
        std::string& received = received_[&endpoint];
        const auto frameSize = [&received]() -> std::size_t {
            if (received.size() < 6) {
                return 0;
            }
            const std::size_t size =
                6 + static_cast<unsigned char>(received[4]) * 256u + static_cast<unsigned char>(received[5]);
            return received.size() >= size ? size : 0;
        };
        if (!WaitUntil(
                [&] {
                    received += endpoint.TakeSent();
                    return frameSize() != 0;
                },
                timeoutMs)) {
            return std::nullopt;
        }
        std::string frame = received.substr(0, frameSize());
        received.erase(0, frame.size());
        return frame;
    }

    /// Reads frames until one carries the expected profile; a test failure, and false, when none does in time.
    bool ReceiveProfile(MemoryEndpoint& endpoint, const std::string& expected, int timeoutMs = 8000) {
        return ReceiveProfileWith([&](int left) { return ReadFrame(endpoint, left); }, expected, timeoutMs);
    }

    /// Lets the refresh under way end, on the worker and then on this thread, and returns what was sent out on the
    /// endpoint and not read yet.
    std::string Unread(MemoryEndpoint& endpoint) {
        WaitUntil([this] { return !MainFormProbe::FormWorker(form_).IsBusy(); });
        QElapsedTimer clock;
        clock.start();
        WaitUntil([&clock] { return clock.elapsed() >= 200; });
        return std::exchange(received_[&endpoint], {}) + endpoint.TakeSent();
    }

    /// Moves the clock of the main object's timers on, running their ticks, then the work they posted.
    void AdvanceClock(std::int64_t milliseconds) {
        sockets_.AdvanceClock(milliseconds);
        sockets_.RunPosted();
    }

private:
    // Declared before the main object, so they outlive it.
    MemorySocketFactory sockets_;
    ProcSystemQuery system_;
    Desktop desktop_;
    MainForm form_;
    // Per endpoint: what was sent out and not read yet.
    std::map<const MemoryEndpoint*, std::string> received_;
};

} // namespace kestrelite::test
