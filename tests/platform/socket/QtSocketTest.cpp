/*
 * Tests the Qt-backed sockets made by QtSocketFactory by running the Qt event loop against real
 * loopback connections. Each test gets a listener, an accepted socket and a client with tags 0, 1
 * and 2. All three report to one Recorder, which logs each notification as text such as "data 1
 * 5", and tests wait with WaitUntil for an expected entry. Pair builds a live connection and
 * clears the log, so later checks see only what the test itself causes. Recorder's onData hook
 * lets a test read from, or destroy, sockets inside a data notification.
 */
#include "platform/socket/QtSocket.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventLoopWait.h"
#include "platform/socket/QtSocketFactory.h"

namespace kestrelite {
namespace {

// Records every notification as text and lets a test react to connection requests.
class Recorder : public SocketHandler {
public:
    // The request is accepted only when acceptInto is set; with it null the request goes
    // unanswered, which RequestNotAcceptedIsClosed depends on.
    void OnConnectionRequest(std::int32_t tag, std::int64_t requestId) override {
        log.push_back("request " + std::to_string(tag));
        if (acceptInto != nullptr) {
            accepted = acceptInto->Accept(requestId);
        }
    }
    void OnConnect(std::int32_t tag) override { log.push_back("connect " + std::to_string(tag)); }
    // The byte count is part of the entry, so "data 1 5" checks the amount as well as the socket;
    // the entry is logged before onData runs, so it exists even if the hook destroys the socket.
    void OnDataArrival(std::int32_t tag, std::int64_t bytesWaiting) override {
        log.push_back("data " + std::to_string(tag) + " " + std::to_string(bytesWaiting));
        if (onData) {
            onData(tag);
        }
    }
    void OnClose(std::int32_t tag) override { log.push_back("close " + std::to_string(tag)); }
    // Only the latest description is kept and the numeric error code is ignored.
    void OnError(std::int32_t tag, int, const std::string& description) override {
        log.push_back("error " + std::to_string(tag));
        lastError = description;
    }
    void OnSendDrained(std::int32_t tag) override { log.push_back("drained " + std::to_string(tag)); }

    // Matches a whole entry exactly: "data 1 5" does not match "data 1 50".
    bool Saw(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

    std::vector<std::string> log;
    std::string lastError;
    Socket* acceptInto = nullptr;
    bool accepted = false;
    std::function<void(std::int32_t)> onData;
};

class QtSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    // The tags given to SetHandler are the numbers that appear in log entries.
    void SetUp() override {
        listener = factory.CreateSocket();
        accepted = factory.CreateSocket();
        client = factory.CreateSocket();
        listener->SetHandler(&recorder, 0);
        accepted->SetHandler(&recorder, 1);
        client->SetHandler(&recorder, 2);
        std::string error;
        // Port 0 lets the system pick a free port, which LocalPort then reports.
        ASSERT_TRUE(listener->Listen(0, error)) << error;
        port = listener->LocalPort();
        ASSERT_NE(port, 0);
    }

    // Connects client to the listener and has the connection accepted on accepted.
    void Pair() {
        // Set before Connect, because the connection request arrives later through the event loop.
        recorder.acceptInto = accepted.get();
        client->Connect("127.0.0.1", port);
        // Both ends must be ready: the client has connected and the request was accepted into
        // accepted.
        ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("connect 2") && recorder.accepted; }));
        ASSERT_EQ(accepted->State(), SocketState::Connected);
        // Cleared so that each test's log checks start from nothing.
        recorder.log.clear();
    }

    QtSocketFactory factory;
    Recorder recorder;
    std::unique_ptr<Socket> listener;
    std::unique_ptr<Socket> accepted;
    std::unique_ptr<Socket> client;
    std::uint16_t port = 0;
};

// Runs the loop until socket holds n bytes and takes them.
std::string ReadExactlyFrom(Socket& socket, std::int64_t n) {
    // The wait's result is ignored; the caller's comparison of the returned text is what reports a
    // shortfall.
    WaitUntil([&] { return socket.BytesWaiting() >= n; });
    return socket.GetData(n);
}

// The local address of a listening TCP socket on port, from /proc/net/tcp ("0100007F" is 127.0.0.1).
std::string ListeningAddress(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[8];
    // ":%04X" gives five characters, for example port 1080 becomes ":0438", the port form
    // /proc/net/tcp uses; the buffer also holds the terminator.
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        std::string remote;
        std::string state;
        // The first four whitespace-separated fields are the slot, the local address:port, the
        // remote address:port and the state.
        fields >> slot >> local >> remote >> state;
        // "0A" is the listening state; for local "0100007F:0438" the last five characters match
        // and "0100007F" is returned.
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted) {
            return local.substr(0, local.size() - 5);
        }
    }
    // Empty when no listening line has this port.
    return {};
}

TEST_F(QtSocketTest, ListensOnLoopbackOnly) {
    EXPECT_EQ(listener->State(), SocketState::Listening);
    // A listener bound to every interface would show 00000000 here.
    EXPECT_EQ(ListeningAddress(port), "0100007F");
}

TEST_F(QtSocketTest, TakenPortIsReportedWithAReason) {
    auto second = factory.CreateSocket();
    std::string error;
    // The fixture's listener already holds this port.
    EXPECT_FALSE(second->Listen(port, error));
    EXPECT_NE(error.find(std::to_string(port)), std::string::npos) << error;
    EXPECT_EQ(second->State(), SocketState::Closed);
    // A failed Listen leaves the socket Closed, with no port.
    EXPECT_EQ(second->LocalPort(), 0);
}

TEST_F(QtSocketTest, AcceptedConnectionCarriesBytesBothWays) {
    Pair();
    EXPECT_EQ(client->RemotePort(), port);
    EXPECT_EQ(client->RemoteHostIP(), "127.0.0.1");
    EXPECT_EQ(accepted->RemoteHostIP(), "127.0.0.1");
    ASSERT_TRUE(client->SendData("hello"));
    ASSERT_TRUE(WaitUntil([&] { return accepted->BytesWaiting() == 5; }));
    EXPECT_TRUE(recorder.Saw("data 1 5"));
    EXPECT_EQ(accepted->PeekData(2), "he");
    EXPECT_EQ(accepted->GetData(3), "hel");
    EXPECT_EQ(accepted->BytesWaiting(), 2);
    EXPECT_EQ(accepted->GetData(), "lo");
    EXPECT_EQ(accepted->GetData(), "");
    // The two bytes are a NUL and 0xFF, with the length given explicitly, so the data must travel
    // as counted bytes and not as C text.
    ASSERT_TRUE(accepted->SendData(std::string("\0\xFF", 2)));
    ASSERT_TRUE(WaitUntil([&] { return client->BytesWaiting() == 2; }));
    EXPECT_EQ(client->GetData(), std::string("\0\xFF", 2));
}

TEST_F(QtSocketTest, QueuedPiecesLeaveTogetherWithoutAnotherCall) {
    Pair();
    ASSERT_TRUE(accepted->QueueData("fr"));
    ASSERT_TRUE(accepted->QueueData("ame"));
    EXPECT_EQ(accepted->BytesQueued(), 5); // nothing handed over yet: the notification is not done
    EXPECT_EQ(ReadExactlyFrom(*client, 5), "frame");
    ASSERT_TRUE(accepted->SendData("s"));
    EXPECT_EQ(accepted->BytesQueued(), 0); // handed over at once
    EXPECT_EQ(ReadExactlyFrom(*client, 1), "s");
}

TEST_F(QtSocketTest, RequestNotAcceptedIsClosed) {
    client->Connect("127.0.0.1", port);
    // acceptInto is still null here, so the listener never accepts and the client ends up closed.
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("close 2"); }));
    EXPECT_TRUE(recorder.Saw("request 0"));
    EXPECT_EQ(client->State(), SocketState::Closed);
}

TEST_F(QtSocketTest, RefusedConnectIsAnError) {
    // Closing the listener frees the port, so the connect that follows is refused.
    listener->Close();
    EXPECT_EQ(listener->State(), SocketState::Closed);
    client->Connect("127.0.0.1", port);
    EXPECT_EQ(client->State(), SocketState::Connecting);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("error 2"); }));
    EXPECT_FALSE(recorder.lastError.empty());
    // The remote address given to Connect is still reported after the connect fails.
    EXPECT_EQ(client->RemoteHostIP(), "127.0.0.1");
    EXPECT_NE(client->State(), SocketState::Connected);
    EXPECT_FALSE(client->SendData("x"));
}

TEST_F(QtSocketTest, PausedReadingHoldsBytesUntilResumed) {
    Pair();
    accepted->PauseReading();
    EXPECT_TRUE(accepted->ReadingPaused());
    client->SendData("abc");
    RunFor(100);
    // While reading is paused, bytes arrive in the buffer but no data notification is made.
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(accepted->BytesWaiting(), 3);
    accepted->ResumeReading();
    EXPECT_TRUE(recorder.log.empty()); // announced through the event loop, not from inside ResumeReading
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("data 1 3"); }));
}

TEST_F(QtSocketTest, TakingPartOfAFullReadBufferLetsTheRestOfTheStreamIn) {
    Pair();
    // Fill the read buffer while reading is paused, so the socket stops reading from the system.
    accepted->PauseReading();
    // Eight buffers' worth of data is more than the read buffer can hold at once.
    const std::int64_t total = 8 * QtSocketFactory::ReadBufferSize;
    client->SendData(std::string(static_cast<std::size_t>(total), 'x'));
    ASSERT_TRUE(WaitUntil([&] { return accepted->BytesWaiting() >= QtSocketFactory::ReadBufferSize; }));
    // Then take 20-byte pieces and leave a partial one behind each time, as the frame cutter does.
    std::int64_t received = 0;
    recorder.onData = [&](std::int32_t tag) {
        std::string taken;
        // Stopping below 30 always leaves 10 to 29 bytes behind: 65 waiting gives two takes of 20
        // and leaves 25.
        while (tag == 1 && accepted->BytesWaiting() >= 30) {
            accepted->GetDataInto(taken, 20);
            received += static_cast<std::int64_t>(taken.size());
        }
    };
    accepted->ResumeReading();
    // The two counts add up to total only once every byte sent has come in.
    EXPECT_TRUE(WaitUntil([&] { return received + accepted->BytesWaiting() == total; }, 10000))
        << received << " taken and " << accepted->BytesWaiting() << " waiting of " << total;
}

TEST_F(QtSocketTest, PeerCloseAnnouncesWaitingBytesFirst) {
    Pair();
    // Reading stays paused, yet the peer's close must first announce the 10 waiting bytes while
    // the socket is still Connected.
    accepted->PauseReading();
    std::vector<SocketState> statesDuringData;
    recorder.onData = [&](std::int32_t tag) {
        if (tag == 1) {
            statesDuringData.push_back(accepted->State());
            accepted->GetData();
        }
    };
    client->SendData("last words");
    // Gives the bytes time to arrive before the close.
    RunFor(50);
    client->Close();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("close 1"); }));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"data 1 10", "close 1"}));
    EXPECT_EQ(statesDuringData, std::vector<SocketState>{SocketState::Connected});
    EXPECT_EQ(accepted->State(), SocketState::Closed);
}

TEST_F(QtSocketTest, CloseStillDeliversWhatWasQueued) {
    Pair();
    // A varying pattern makes lost or reordered bytes fail the comparison, not only the size
    // check.
    std::string big(4 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7 + i / 251);
    }
    ASSERT_TRUE(accepted->SendData(big));
    // Close is called right after the send; every queued byte must still reach the client before
    // its close notification.
    accepted->Close();
    EXPECT_EQ(accepted->State(), SocketState::Closed);
    std::string received;
    recorder.onData = [&](std::int32_t tag) {
        if (tag == 2) {
            received += client->GetData();
        }
    };
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("close 2"); }, 20000));
    EXPECT_EQ(received.size(), big.size());
    EXPECT_TRUE(received == big);
}

TEST_F(QtSocketTest, DrainedIsAnnouncedOnceTheQueueFallsToTheMark) {
    Pair();
    // With nothing queued the mark is already met, yet the announcement comes through the event
    // loop, not from inside the call.
    client->NotifyWhenDrained(0);
    EXPECT_TRUE(recorder.log.empty());
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("drained 2"); }));
    recorder.log.clear();
    // Eight megabytes is more than the system takes at once, so part of it stays queued.
    ASSERT_TRUE(client->SendData(std::string(8 << 20, 'q')));
    EXPECT_GT(client->BytesQueued(), 0);
    client->NotifyWhenDrained(1 << 20);
    recorder.onData = [&](std::int32_t tag) {
        if (tag == 1) {
            accepted->GetData();
        }
    };
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("drained 2"); }, 20000));
    EXPECT_LE(client->BytesQueued(), 1 << 20);
    // One announcement for one NotifyWhenDrained call, although the queue keeps shrinking past the
    // mark.
    EXPECT_EQ(std::count(recorder.log.begin(), recorder.log.end(), "drained 2"), 1);
}

TEST_F(QtSocketTest, FactoryCountsTheBytesItsSocketsHold) {
    Pair();
    accepted->PauseReading();
    client->SendData(std::string(1000, 'x'));
    ASSERT_TRUE(WaitUntil([&] { return accepted->BytesWaiting() == 1000; }));
    // The bytes waiting in accepted's read buffer count as held by the factory until they are
    // taken.
    EXPECT_EQ(factory.HeldBytes(), 1000);
    accepted->GetData();
    EXPECT_EQ(factory.HeldBytes(), 0);
}

TEST_F(QtSocketTest, DestroyingASocketInsideItsNotificationIsSafe) {
    Pair();
    recorder.onData = [&](std::int32_t tag) {
        if (tag == 1) {
            // The socket is destroyed from inside its own notification; after that, the client
            // must still see the connection close.
            accepted.reset();
        }
    };
    client->SendData("boom");
    ASSERT_TRUE(WaitUntil([&] { return accepted == nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("close 2"); }));
}

} // namespace
} // namespace kestrelite
