#pragma once

// What the socket tests share: a handler that records each notification, a fixture with a listener, the socket
// that accepts from it and a client, all on the native sockets the program ships, and a helper that runs the
// event loop.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/socket/NativeSocketFactory.h"
#include "support/EventLoop.h"

namespace kestrelite {

using test::EnsureApplication;
using test::RunFor;
using test::WaitUntil;

// Records every notification as text and lets a test react to connection requests.
class Recorder : public SocketHandler {
public:
    void OnConnectionRequest(std::int32_t tag, std::int64_t requestId) override {
        log.push_back("request " + std::to_string(tag));
        if (acceptInto != nullptr) {
            accepted = acceptInto->Accept(requestId);
        }
    }
    void OnConnect(std::int32_t tag) override { log.push_back("connect " + std::to_string(tag)); }
    void OnDataArrival(std::int32_t tag, std::int64_t bytesWaiting) override {
        log.push_back("data " + std::to_string(tag) + " " + std::to_string(bytesWaiting));
        if (onData) {
            onData(tag);
        }
    }
    void OnClose(std::int32_t tag) override { log.push_back("close " + std::to_string(tag)); }
    void OnError(std::int32_t tag, int, const std::string& description) override {
        log.push_back("error " + std::to_string(tag));
        lastError = description;
    }
    void OnSendDrained(std::int32_t tag) override { log.push_back("drained " + std::to_string(tag)); }

    bool Saw(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

    std::vector<std::string> log;
    std::string lastError;
    Socket* acceptInto = nullptr;
    bool accepted = false;
    std::function<void(std::int32_t)> onData;
};

// Three sockets from one factory, all reporting to one Recorder: a listener on a free loopback port (tag 0), the
// socket that accepts its connection (tag 1) and the client that connects to it (tag 2).
class SocketFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        listener = factory.CreateSocket();
        accepted = factory.CreateSocket();
        client = factory.CreateSocket();
        listener->SetHandler(&recorder, 0);
        accepted->SetHandler(&recorder, 1);
        client->SetHandler(&recorder, 2);
        std::string error;
        ASSERT_TRUE(listener->Listen(0, error)) << error;
        port = listener->LocalPort();
        ASSERT_NE(port, 0);
    }

    // Connects client to the listener and has the connection accepted on accepted.
    void Pair() {
        recorder.acceptInto = accepted.get();
        client->Connect("127.0.0.1", port);
        ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("connect 2") && recorder.accepted; }));
        ASSERT_EQ(accepted->State(), SocketState::Connected);
        recorder.log.clear();
    }

    // Declared first, so it outlives the sockets it made.
    NativeSocketFactory factory;
    Recorder recorder;
    std::unique_ptr<Socket> listener;
    std::unique_ptr<Socket> accepted;
    std::unique_ptr<Socket> client;
    std::uint16_t port = 0;
};

// Runs the loop until socket holds n bytes and takes them.
inline std::string ReadExactlyFrom(Socket& socket, std::int64_t n) {
    WaitUntil([&] { return socket.BytesWaiting() >= n; });
    return socket.GetData(n);
}

} // namespace kestrelite
