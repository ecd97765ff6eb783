// The socket contract the proxy relies on, on the native sockets the program ships: listening, connecting, moving
// bytes, announcing them, pausing, closing and counting what is held.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "support/RawLoopbackClient.h"
#include "SocketFixture.h"
#include "platform/socket/NativeSocket.h"
#include "platform/socket/NativeSocketFactory.h"

namespace kestrelite {
namespace {

class SocketLayerTest : public SocketFixture {
protected:
    std::int64_t HeldBytes() const { return factory.HeldBytes(); }
};

// The local address of a listening TCP socket on port, from /proc/net/tcp ("0100007F" is 127.0.0.1).
std::string ListeningAddress(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        std::string remote;
        std::string state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted) {
            return local.substr(0, local.size() - 5);
        }
    }
    return {};
}

// Listening and connecting.

TEST_F(SocketLayerTest, ListensOnLoopbackOnly) {
    EXPECT_EQ(listener->State(), SocketState::Listening);
    EXPECT_EQ(ListeningAddress(port), "0100007F");
}

TEST_F(SocketLayerTest, TakenPortIsReportedWithAReason) {
    auto second = factory.CreateSocket();
    std::string error;
    EXPECT_FALSE(second->Listen(port, error));
    EXPECT_NE(error.find(std::to_string(port)), std::string::npos) << error;
    EXPECT_EQ(second->State(), SocketState::Closed);
    EXPECT_EQ(second->LocalPort(), 0);
}

TEST_F(SocketLayerTest, RequestNotAcceptedIsClosed) {
    client->Connect("127.0.0.1", port);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("close 2"); }));
    EXPECT_TRUE(recorder.Saw("request 0"));
    EXPECT_EQ(client->State(), SocketState::Closed);
}

TEST_F(SocketLayerTest, RefusedConnectIsAnError) {
    listener->Close();
    EXPECT_EQ(listener->State(), SocketState::Closed);
    client->Connect("127.0.0.1", port);
    EXPECT_EQ(client->State(), SocketState::Connecting);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("error 2"); }));
    EXPECT_FALSE(recorder.lastError.empty());
    EXPECT_EQ(client->RemoteHostIP(), "127.0.0.1");
    EXPECT_NE(client->State(), SocketState::Connected);
    EXPECT_FALSE(client->SendData("x"));
}

TEST_F(SocketLayerTest, ConnectsToAnIpv6Address) {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHostIPv6, 0)) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    client->Connect("::1", server.serverPort());
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("connect 2"); }));
    EXPECT_EQ(client->State(), SocketState::Connected);
    ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket* far = server.nextPendingConnection();
    ASSERT_TRUE(client->SendData("v6"));
    ASSERT_TRUE(WaitUntil([&] { return far->bytesAvailable() == 2; }));
    EXPECT_EQ(far->readAll(), QByteArray("v6"));
}

// Moving bytes both ways.

TEST_F(SocketLayerTest, AcceptedConnectionCarriesBytesBothWays) {
    Pair();
    EXPECT_EQ(client->RemotePort(), port);
    EXPECT_EQ(client->RemoteHostIP(), "127.0.0.1");
    EXPECT_EQ(accepted->RemoteHostIP(), "127.0.0.1");
    ASSERT_TRUE(client->SendData("hello"));
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("data 1 5"); }));
    EXPECT_EQ(accepted->BytesWaiting(), 5);
    EXPECT_EQ(accepted->PeekData(2), "he");
    EXPECT_EQ(accepted->GetData(3), "hel");
    EXPECT_EQ(accepted->BytesWaiting(), 2);
    EXPECT_EQ(accepted->GetData(), "lo");
    EXPECT_EQ(accepted->GetData(), "");
    ASSERT_TRUE(accepted->SendData(std::string("\0\xFF", 2)));
    ASSERT_TRUE(WaitUntil([&] { return client->BytesWaiting() == 2; }));
    EXPECT_EQ(client->GetData(), std::string("\0\xFF", 2));
}

TEST_F(SocketLayerTest, QueuedPiecesLeaveTogetherWithoutAnotherCall) {
    Pair();
    ASSERT_TRUE(accepted->QueueData("fr"));
    ASSERT_TRUE(accepted->QueueData("ame"));
    EXPECT_EQ(accepted->BytesQueued(), 5); // nothing handed over yet: the notification is not done
    EXPECT_EQ(ReadExactlyFrom(*client, 5), "frame");
    ASSERT_TRUE(accepted->SendData("s"));
    EXPECT_EQ(accepted->BytesQueued(), 0); // handed over at once
    EXPECT_EQ(ReadExactlyFrom(*client, 1), "s");
}

TEST_F(SocketLayerTest, DrainedIsAnnouncedOnceTheQueueFallsToTheMark) {
    Pair();
    client->NotifyWhenDrained(0);
    EXPECT_TRUE(recorder.log.empty());
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("drained 2"); }));
    recorder.log.clear();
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
    EXPECT_EQ(std::count(recorder.log.begin(), recorder.log.end(), "drained 2"), 1);
}

// Announcing received bytes to a reader that takes some or all of them.

TEST_F(SocketLayerTest, UnreadBytesStayWaitingAndAreAnnouncedOnlyWhenMoreArrive) {
    Pair();
    std::string sent(3000, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<char>(i * 13 + 5);
    }
    ASSERT_TRUE(client->SendData(sent));
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("data 1 3000"); }));
    RunFor(100); // an announcement repeated without new bytes would show here
    EXPECT_EQ(recorder.log, std::vector<std::string>{"data 1 3000"});
    EXPECT_EQ(accepted->BytesWaiting(), 3000);
    EXPECT_EQ(accepted->PeekData(10), sent.substr(0, 10));
    EXPECT_EQ(accepted->PeekData(10), sent.substr(0, 10));
    ASSERT_TRUE(client->SendData("++"));
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("data 1 3002"); }));
    EXPECT_EQ(accepted->PeekData(5000), sent + "++");
    EXPECT_EQ(accepted->GetData(1000), sent.substr(0, 1000));
    EXPECT_EQ(accepted->GetData(), sent.substr(1000) + "++");
    EXPECT_EQ(accepted->BytesWaiting(), 0);
    EXPECT_EQ(HeldBytes(), 0);
}

// Bytes that come in while a handler is reading, after the announcement it is handling, are announced in turn,
// however the handler took what it was told of: a reader that takes exactly that must still hear of the rest.
TEST_F(SocketLayerTest, BytesArrivingDuringAReadAreAnnouncedInTurn) {
    struct Reader {
        const char* name;
        std::function<std::string(Socket&, std::int64_t)> take;
    };
    const std::vector<Reader> readers = {
        {"takes all that waits", [](Socket& s, std::int64_t) { return s.GetData(); }},
        {"takes what it was told of", [](Socket& s, std::int64_t told) { return s.GetData(told); }},
        {"peeks a header, then takes what it was told of",
         [](Socket& s, std::int64_t told) {
             s.PeekData(6);
             return s.GetData(told);
         }},
    };
    Pair();
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        std::string got;
        bool sentLate = false;
        recorder.onData = [&](std::int32_t tag) {
            if (tag != 1) {
                return;
            }
            const std::int64_t told = accepted->BytesWaiting();
            if (!sentLate) {
                sentLate = true;
                ASSERT_TRUE(client->SendData("-late"));
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // lets loopback deliver it
            }
            got += reader.take(*accepted, told);
        };
        ASSERT_TRUE(client->SendData("first"));
        ASSERT_TRUE(WaitUntil([&] { return got == "first-late"; }, 3000)) << got;
        EXPECT_EQ(accepted->BytesWaiting(), 0);
    }
}

// A handler may run a nested event loop (a pause) before it takes its bytes: it is not announced to again while it
// is in there, and the bytes that came meanwhile are handed out once it has returned.
TEST_F(SocketLayerTest, HandlerInANestedEventLoopIsNotAnnouncedToAgain) {
    Pair();
    bool inside = false;
    int announcedInside = 0;
    std::string got;
    recorder.onData = [&](std::int32_t tag) {
        if (tag != 1) {
            return;
        }
        if (inside) {
            ++announcedInside;
            return;
        }
        if (got.empty()) {
            inside = true;
            EXPECT_TRUE(client->SendData("-more"));
            RunFor(100);
            inside = false;
        }
        got += accepted->GetData();
    };
    ASSERT_TRUE(client->SendData("first"));
    ASSERT_TRUE(WaitUntil([&] { return got == "first-more"; }, 3000)) << got;
    EXPECT_EQ(announcedInside, 0);
}

// A reader that takes bytes only in whole records of ten, as a frame parser does: whatever way the stream is cut
// on the way, every record arrives whole and in order.
TEST_F(SocketLayerTest, RecordsArriveWholeHoweverTheStreamIsCut) {
    std::string stream;
    for (int record = 0; record < 4; ++record) {
        stream += "record-" + std::to_string(100 + record);
    }
    struct Cut {
        const char* name;
        std::vector<std::size_t> pieces;
    };
    const std::vector<Cut> cuts = {
        {"all at once", {40}},
        {"one byte at a time", std::vector<std::size_t>(40, 1)},
        {"two records joined, then the rest", {20, 20}},
        {"one record split 4 + 10 + 6, then the rest", {4, 10, 6, 20}},
    };
    Pair();
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        std::vector<std::string> records;
        recorder.onData = [&](std::int32_t tag) {
            while (tag == 1 && accepted->BytesWaiting() >= 10) {
                records.push_back(accepted->GetData(10));
            }
        };
        std::size_t at = 0;
        for (const std::size_t piece : cut.pieces) {
            ASSERT_TRUE(client->SendData(stream.substr(at, piece)));
            at += piece;
            RunFor(5);
        }
        ASSERT_TRUE(WaitUntil([&] { return records.size() == 4; }));
        RunFor(20);
        EXPECT_EQ(records, (std::vector<std::string>{"record-100", "record-101", "record-102", "record-103"}));
        EXPECT_EQ(accepted->BytesWaiting(), 0);
    }
}

// A reader may leave up to 65,541 bytes unread (the largest FLAP frame) while it waits for the rest: however they are
// cut on the way, and across a pause, the socket reads on and tells it of what comes.
TEST_F(SocketLayerTest, AReaderWaitingForTheLargestPieceGetsItHoweverTheStreamIsCut) {
    constexpr std::size_t Largest = 65541;
    std::string stream(Largest, '\0');
    for (std::size_t i = 0; i < Largest; ++i) {
        stream[i] = static_cast<char>(i * 7 + i / 251);
    }
    struct Cut {
        const char* name;
        std::vector<std::size_t> pieces;
        bool pausedForTheFirst; // reading pauses while the first piece comes in, and resumes before the next
    };
    const std::vector<Cut> cuts = {
        {"all at once", {65541}, false},
        {"65,536 + 5", {65536, 5}, false},
        {"65,537 + 4", {65537, 4}, false},
        {"65,540 + 1", {65540, 1}, false},
        {"40,000 + 25,541", {40000, 25541}, false},
        {"1 + 65,535 + 5", {1, 65535, 5}, false},
        {"65,536 while paused, then 5", {65536, 5}, true},
    };
    Pair();
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        std::vector<std::string> taken;
        recorder.onData = [&](std::int32_t tag) {
            if (tag == 1 && accepted->BytesWaiting() >= static_cast<std::int64_t>(Largest)) {
                taken.push_back(accepted->GetData(Largest));
            }
        };
        if (cut.pausedForTheFirst) {
            accepted->PauseReading();
        }
        std::size_t at = 0;
        for (const std::size_t piece : cut.pieces) {
            ASSERT_TRUE(client->SendData(stream.substr(at, piece)));
            at += piece;
            ASSERT_TRUE(WaitUntil([&] { return client->BytesQueued() == 0; }));
            RunFor(20);
            if (accepted->ReadingPaused()) {
                EXPECT_LE(HeldBytes(), NativeSocketFactory::PausedReadLimit);
                accepted->ResumeReading();
                RunFor(20);
            }
        }
        ASSERT_TRUE(WaitUntil([&] { return taken.size() == 1; }, 4000));
        EXPECT_TRUE(taken[0] == stream);
        EXPECT_EQ(accepted->BytesWaiting(), 0);
    }
}

TEST_F(SocketLayerTest, DestroyingASocketInsideItsNotificationIsSafe) {
    Pair();
    recorder.onData = [&](std::int32_t tag) {
        if (tag == 1) {
            accepted.reset();
        }
    };
    client->SendData("boom");
    ASSERT_TRUE(WaitUntil([&] { return accepted == nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("close 2"); }));
}

// Pausing, and the bytes a socket holds meanwhile.

TEST_F(SocketLayerTest, PausedReadingHoldsBytesUntilResumed) {
    Pair();
    accepted->PauseReading();
    EXPECT_TRUE(accepted->ReadingPaused());
    client->SendData("abc");
    RunFor(100);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(accepted->BytesWaiting(), 3);
    accepted->ResumeReading();
    EXPECT_TRUE(recorder.log.empty()); // announced through the event loop, not from inside ResumeReading
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("data 1 3"); }));
}

TEST_F(SocketLayerTest, PausedReadingKeepsAtMostThePausedReadLimitAndLosesNothing) {
    Pair();
    accepted->PauseReading();
    constexpr std::size_t total = 8 << 20;
    std::string sent(total, '\0');
    for (std::size_t i = 0; i < total; ++i) {
        sent[i] = static_cast<char>(i * 31 + i / 4093);
    }
    ASSERT_TRUE(client->SendData(sent));
    RunFor(300);
    EXPECT_GT(client->BytesQueued(), 0) << "the system took everything; the sender was never held back";
    EXPECT_LE(static_cast<NativeSocket&>(*accepted).HeldBytes(), NativeSocketFactory::PausedReadLimit);
    std::string received;
    recorder.onData = [&](std::int32_t tag) {
        if (tag == 1) {
            received += accepted->GetData();
        }
    };
    accepted->ResumeReading();
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= total; }, 20000));
    EXPECT_EQ(received.size(), total);
    EXPECT_TRUE(received == sent);
}

TEST_F(SocketLayerTest, TakingPartOfAFullReadBufferLetsTheRestOfTheStreamIn) {
    Pair();
    // Fill the read buffer while reading is paused, so the socket stops reading from the system.
    accepted->PauseReading();
    const std::int64_t total = 8 * NativeSocketFactory::ReadLimit;
    client->SendData(std::string(static_cast<std::size_t>(total), 'x'));
    ASSERT_TRUE(WaitUntil([&] { return accepted->BytesWaiting() >= NativeSocketFactory::ReadLimit; }));
    // Then take 20-byte pieces and leave a partial one behind each time, as the frame cutter does.
    std::int64_t received = 0;
    recorder.onData = [&](std::int32_t tag) {
        std::string taken;
        while (tag == 1 && accepted->BytesWaiting() >= 30) {
            accepted->GetDataInto(taken, 20);
            received += static_cast<std::int64_t>(taken.size());
        }
    };
    accepted->ResumeReading();
    EXPECT_TRUE(WaitUntil([&] { return received + accepted->BytesWaiting() == total; }, 10000))
        << received << " taken and " << accepted->BytesWaiting() << " waiting of " << total;
}

TEST_F(SocketLayerTest, FactoryCountsTheBytesItsSocketsHold) {
    Pair();
    accepted->PauseReading();
    client->SendData(std::string(1000, 'x'));
    // Bytes in the system are not the process's memory; a paused socket moves them into its own to see the end.
    // Once they are counted, the bytes counted must be the ones waiting, not the client's on their way out.
    ASSERT_TRUE(WaitUntil([&] { return HeldBytes() == 1000; }));
    EXPECT_EQ(accepted->BytesWaiting(), 1000);
    accepted->GetData();
    EXPECT_EQ(HeldBytes(), 0);
}

// Closing, by either side.

TEST_F(SocketLayerTest, PeerCloseAnnouncesWaitingBytesFirst) {
    Pair();
    accepted->PauseReading();
    std::vector<SocketState> statesDuringData;
    std::vector<bool> pausedDuringData;
    recorder.onData = [&](std::int32_t tag) {
        if (tag == 1) {
            statesDuringData.push_back(accepted->State());
            // The bytes left after the peer's end are bounded: pausing cannot hold them back.
            accepted->PauseReading();
            pausedDuringData.push_back(accepted->ReadingPaused());
            accepted->GetData();
        }
    };
    client->SendData("last words");
    RunFor(50);
    client->Close();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("close 1"); }));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"data 1 10", "close 1"}));
    EXPECT_EQ(statesDuringData, std::vector<SocketState>{SocketState::Connected});
    EXPECT_EQ(pausedDuringData, std::vector<bool>{false});
    EXPECT_EQ(accepted->State(), SocketState::Closed);
}

TEST_F(SocketLayerTest, CloseStillDeliversWhatWasQueued) {
    Pair();
    std::string big(4 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7 + i / 251);
    }
    ASSERT_TRUE(accepted->SendData(big));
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

TEST_F(SocketLayerTest, ClosingWithUnreadBytesStillEndsInOrder) {
    Pair();
    ASSERT_TRUE(client->SendData("never read"));
    ASSERT_TRUE(WaitUntil([&] { return accepted->BytesWaiting() == 10; }));
    ASSERT_TRUE(accepted->SendData("goodbye"));
    accepted->Close();
    std::string received;
    recorder.onData = [&](std::int32_t tag) {
        if (tag == 2) {
            received += client->GetData();
        }
    };
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("close 2"); }));
    EXPECT_EQ(received, "goodbye");
    EXPECT_FALSE(recorder.Saw("error 2")) << recorder.lastError;
}

TEST_F(SocketLayerTest, ClosedConnectionCutsOffAPeerThatKeepsSending) {
    recorder.acceptInto = accepted.get();
    const int raw = ConnectRawToLoopback(port);
    ASSERT_GE(raw, 0);
    ASSERT_TRUE(WaitUntil([&] { return recorder.accepted; }));
    ASSERT_EQ(::send(raw, "unread", 6, MSG_NOSIGNAL), 6);
    ASSERT_TRUE(WaitUntil([&] { return accepted->BytesWaiting() == 6; }));
    accepted->Close();
    // Far more than every buffer on the way holds: the sender must be cut off long before.
    constexpr std::int64_t bound = 256 << 20;
    const std::string block(64 << 10, 'k');
    std::int64_t sent = 0;
    int failure = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const ssize_t n = ::send(raw, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                failure = errno;
            }
            return failure != 0 || sent > bound;
        },
        20000));
    ::close(raw);
    EXPECT_TRUE(failure == ECONNRESET || failure == EPIPE) << failure;
    EXPECT_LT(sent, bound);
}

} // namespace
} // namespace kestrelite
