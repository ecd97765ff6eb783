#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "proxy/Ots.h"
#include "proxy/OtsOwner.h"

namespace kestrelite {

/// An owner that records every event and, like the main object, sends everything on: DataIn to the client,
/// DataOut to the server, AIMIn through ServerToAIM, AIMOut through AIMToServer. Hooks run before the relay.
class RecordingOwner : public OtsOwner {
public:
    struct Data {
        std::int16_t index;
        std::uint16_t port;
        Bytes bytes;
    };

    void AIMIn(std::int16_t Index, Bytes& data) override {
        aimIn.push_back({Index, 0, data});
        if (onAimIn) {
            onAimIn(Index, data);
        }
        if (relay && ots != nullptr) {
            ots->ServerToAIM(Index, data);
        }
    }
    void AIMOut(std::int16_t Index, Bytes& data) override {
        aimOut.push_back({Index, 0, data});
        if (onAimOut) {
            onAimOut(Index, data);
        }
        if (relay && ots != nullptr) {
            ots->AIMToServer(Index, data);
        }
    }
    bool RelaysRawBytesUnchanged() const override { return relaysRaw; }
    void DataIn(std::int16_t Index, std::uint16_t port, Bytes& data) override {
        dataIn.push_back({Index, port, data});
        if (relay && ots != nullptr) {
            ots->SendSock(0, Index, data);
        }
    }
    void DataOut(std::int16_t Index, std::uint16_t port, Bytes& data) override {
        dataOut.push_back({Index, port, data});
        if (relay && ots != nullptr) {
            ots->SendSock(1, Index, data);
        }
    }
    void MessengerConnection(std::int16_t Index, MessengerReason why) override { messenger.emplace_back(Index, why); }
    void SocketEvent(std::int16_t Index, std::string& Description) override {
        events.push_back(std::to_string(Index) + " " + Description);
        if (onSocketEvent) {
            onSocketEvent(Index, Description);
        }
    }
    void ConnectionClosed(std::int16_t Index) override {
        events.push_back(std::to_string(Index) + " ConnectionClosed");
    }

    Ots* ots = nullptr;
    bool relay = true;
    // Says that raw bytes only go on unchanged, so the proxy relays them itself and DataIn and DataOut stay quiet.
    bool relaysRaw = false;
    std::vector<Data> aimIn;
    std::vector<Data> aimOut;
    std::vector<Data> dataIn;
    std::vector<Data> dataOut;
    // The connections told to be the messenger's, with why.
    std::vector<std::pair<std::int16_t, MessengerReason>> messenger;
    // Status texts as "<slot> <text>" and typed closes as "<slot> ConnectionClosed", in the order they came.
    std::vector<std::string> events;
    std::function<void(std::int16_t, Bytes&)> onAimIn;
    std::function<void(std::int16_t, Bytes&)> onAimOut;
    std::function<void(std::int16_t, std::string&)> onSocketEvent;
};

} // namespace kestrelite
