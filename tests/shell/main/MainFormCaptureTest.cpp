// Captures through the running program while a player is present. Each capture waits a moment for the player
// before its rewritten request goes out; the waits run side by side, the frames that a client sends behind its
// request stay behind it, and other connections flow on meanwhile. The peers run on a thread of their own, as
// other processes would, so they keep sending while the program waits.

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QUrl>

#include <gtest/gtest.h>

#include "PeerThread.h"
#include "shell/MainForm.h"
#include "sources/PlayerProbe.h"
#include "support/EventLoop.h"
#include "support/FakePlayer.h"
#include "support/FlapFrames.h"
#include "support/HeldWorker.h"
#include "support/MainFormProbe.h"
#include "support/NativeServices.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using namespace std::chrono_literals;
using test::Descriptor;
using test::FlapFrame;
using test::PeerClock;
using test::ProfileFrame;
using test::Song;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;

// The profile text of a rewritten request, or "(not a profile)".
std::string ProfileOf(const std::string& frame) {
    return test::ProfileOf(frame).value_or("(not a profile)");
}

// What the peers saw while many clients captured at once. Events (a frame arriving, the echo coming back, the
// last clients sending) are numbered in the order the peers saw them.
struct CrowdRecord {
    std::string failure;                          // why the peers could not play their part; empty when they did
    std::vector<std::vector<std::string>> frames; // per client: the frames its server received, in order
    std::vector<double> waited;                   // per client: seconds from its frames' sending to the first
    std::vector<long> firstArrival;               // per client: the event number of its server's first frame
    long echoBack = -1;                           // the unrelated connection's echo came back
    long lastClientsSent = -1;                    // the last group of clients sent their frames
};

// Opens clients connections to a messenger server through the proxy, and one to an echo server. Then the clients
// send in groups, 50 ms apart, each its set-user-info request and a frame right behind it; after the first group
// the echo connection sends "ping". Runs until every server saw two frames and the echo came back, or 30 s.
void RunCrowd(std::uint16_t proxyPort, std::size_t clients, CrowdRecord& record) {
    constexpr std::size_t Groups = 20;
    const auto setupDeadline = PeerClock::now() + 60s;
    std::uint32_t ip = 0;
    const Descriptor messenger = test::MessengerListener(ip);
    const Descriptor echoListener = test::ListenOn((127u << 24) | 1, 0);
    if (!messenger.Valid() || !echoListener.Valid()) {
        record.failure = "no listener";
        return;
    }
    const Descriptor echoClient = test::ProxiedClient(proxyPort, (127u << 24) | 1, test::LocalPort(echoListener.Get()));
    const Descriptor echoServer = test::AcceptOne(echoListener.Get());
    std::vector<Descriptor> clientSockets;
    std::vector<Descriptor> serverSockets;
    for (std::size_t i = 0; i < clients && PeerClock::now() < setupDeadline; ++i) {
        clientSockets.push_back(test::ProxiedClient(proxyPort, ip, 5190));
        // One client at a time: the connection accepted now is this client's.
        serverSockets.push_back(test::AcceptOne(messenger.Get()));
        if (!clientSockets.back().Valid() || !serverSockets.back().Valid()) {
            record.failure = "connection " + std::to_string(i) + " did not open";
            return;
        }
    }
    if (!echoClient.Valid() || !echoServer.Valid() || serverSockets.size() != clients) {
        record.failure = "the connections did not open in time";
        return;
    }

    record.frames.assign(clients, {});
    record.waited.assign(clients, -1);
    record.firstArrival.assign(clients, -1);
    std::vector<std::string> received(clients);
    std::vector<PeerClock::time_point> sentAt(clients);
    std::string echoed;
    long events = 0;
    std::vector<pollfd> watched;
    for (const Descriptor& server : serverSockets) {
        watched.push_back({server.Get(), POLLIN, 0});
    }
    watched.push_back({echoServer.Get(), POLLIN, 0});
    watched.push_back({echoClient.Get(), POLLIN, 0});

    const std::size_t groupSize = clients / Groups;
    std::size_t group = 0;
    auto nextGroupAt = PeerClock::now();
    std::size_t complete = 0;
    const auto deadline = PeerClock::now() + 30s;
    while (PeerClock::now() < deadline && (complete < clients || record.echoBack < 0)) {
        if (group < Groups && PeerClock::now() >= nextGroupAt) {
            for (std::size_t i = group * groupSize; i < (group + 1) * groupSize; ++i) {
                const std::string name = "c" + std::to_string(i);
                sentAt[i] = PeerClock::now();
                test::SendAll(clientSockets[i].Get(),
                              ProfileFrame(name + " %ws %wl") + FlapFrame(2, 1, "after " + name));
            }
            if (group == 0) {
                test::SendAll(echoClient.Get(), "ping");
            }
            if (++group == Groups) {
                record.lastClientsSent = ++events;
            }
            nextGroupAt += 50ms;
        }
        if (poll(watched.data(), watched.size(), 10) <= 0) {
            continue;
        }
        char chunk[4096];
        for (std::size_t i = 0; i < clients; ++i) {
            if ((watched[i].revents & POLLIN) == 0) {
                continue;
            }
            const ssize_t n = recv(watched[i].fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && errno == EAGAIN) {
                continue;
            }
            if (n <= 0) {
                watched[i].fd = -1; // ended: seen as missing frames below
                continue;
            }
            received[i].append(chunk, static_cast<std::size_t>(n));
            for (std::string& frame : test::TakeFrames(received[i])) {
                if (record.frames[i].empty()) {
                    record.firstArrival[i] = ++events;
                    record.waited[i] = std::chrono::duration<double>(PeerClock::now() - sentAt[i]).count();
                }
                record.frames[i].push_back(std::move(frame));
                if (record.frames[i].size() == 2) {
                    ++complete;
                }
            }
        }
        const pollfd& fromEchoServer = watched[clients];
        if ((fromEchoServer.revents & POLLIN) != 0) {
            const ssize_t n = recv(fromEchoServer.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                test::SendAll(fromEchoServer.fd, std::string(chunk, static_cast<std::size_t>(n)));
            }
        }
        const pollfd& fromEchoClient = watched[clients + 1];
        if ((fromEchoClient.revents & POLLIN) != 0) {
            const ssize_t n = recv(fromEchoClient.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0 && (echoed += std::string(chunk, static_cast<std::size_t>(n))) == "ping") {
                record.echoBack = ++events;
            }
        }
    }
}

class MainFormCaptureTest : public ::testing::Test {
protected:
    // Settings with the given ReadID3 value and a free proxy port.
    void WriteSettings(int readId3) {
        proxyPort_ = test::LocalPort(test::ListenOn((127u << 24) | 1, 0).Get());
        folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(readId3) + "\r\n" +
                                          std::to_string(proxyPort_) + "\r\n0\r\n\r\n");
    }

    // Starts a player and waits until the program knows it, and until the refresh its arrival started is over.
    bool StartPlayer(test::FakePlayer& player) {
        if (!player.Run() || !WaitUntil([&] { return FindPlayer(desktop_) != 0; })) {
            return false;
        }
        test::RunFor(1000);
        return true;
    }

    TemporaryHome home_;
    TemporaryFolder folder_;
    std::uint16_t proxyPort_ = 0;
    Desktop desktop_;
    test::NativeServices services_;
};

TEST_F(MainFormCaptureTest, TwoThousandCapturesWaitForThePlayerSideBySideAndKeepTheirFramesInOrder) {
    constexpr std::size_t Clients = 2000;
    // Each connection takes four descriptors in this one process: client, both proxy sides and server.
    if (!test::RaiseDescriptorLimit(4 * Clients + 256)) {
        GTEST_SKIP() << "the hard limit on open descriptors is below " << 4 * Clients + 256;
    }
    WriteSettings(0);
    MainForm form(desktop_, services_.Services(), folder_.Path());
    form.Start();
    ASSERT_EQ(form.Listening(), 1);
    test::FakePlayer player("kestrelitecrowd", "Playing", Song("Band", "Song", 187000000));
    ASSERT_TRUE(StartPlayer(player));

    CrowdRecord record;
    std::atomic<bool> done{false};
    std::thread peers([&] {
        RunCrowd(proxyPort_, Clients, record);
        done = true;
    });
    // The peers stop by their own deadlines; the program's event loop runs until they do.
    WaitUntil([&] { return done.load(); }, 110000);
    peers.join();
    ASSERT_EQ(record.failure, "");

    long firstRequest = -1;
    for (std::size_t i = 0; i < Clients; ++i) {
        SCOPED_TRACE("client " + std::to_string(i));
        const std::string name = "c" + std::to_string(i);
        ASSERT_EQ(record.frames[i].size(), 2u);
        // The rewritten request first, read after the wait for the player; then the frame sent behind it.
        EXPECT_EQ(ProfileOf(record.frames[i][0]), name + " Playing 3:07");
        EXPECT_EQ(record.frames[i][1].substr(6), "after " + name);
        EXPECT_GE(record.waited[i], 0.25);
        if (firstRequest < 0 || record.firstArrival[i] < firstRequest) {
            firstRequest = record.firstArrival[i];
        }
    }
    // Nothing waits for the captures: the unrelated echo came back before any rewritten request went out, and a
    // request does not wait for the captures after it.
    EXPECT_GE(record.echoBack, 0);
    EXPECT_LT(record.echoBack, firstRequest);
    EXPECT_LT(firstRequest, record.lastClientsSent);
}

// What the peers saw while one client's capture read the tags of a large music file.
struct ReadRecord {
    std::string failure;
    std::vector<std::string> frames; // what the messenger server received, in order
    bool echoBack = false;           // the unrelated connection's echo came back
    int serverHadWhenEchoBack = -1;  // bytes the messenger server had received by then
};

// One messenger client sends its set-user-info request and a frame behind it; then an unrelated connection sends
// "ping" through the proxy to an echo server. Once the echo is back, echoBack is set; the peers then wait for
// the two frames at the messenger server, for up to 30 s.
void RunEchoDuringRead(std::uint16_t proxyPort, std::atomic<bool>& echoBack, ReadRecord& record) {
    std::uint32_t ip = 0;
    const Descriptor messenger = test::MessengerListener(ip);
    const Descriptor echoListener = test::ListenOn((127u << 24) | 1, 0);
    const Descriptor client = test::ProxiedClient(proxyPort, ip, 5190);
    const Descriptor server = messenger.Valid() ? test::AcceptOne(messenger.Get()) : Descriptor();
    const Descriptor echoClient = test::ProxiedClient(proxyPort, (127u << 24) | 1, test::LocalPort(echoListener.Get()));
    const Descriptor echoServer = echoListener.Valid() ? test::AcceptOne(echoListener.Get()) : Descriptor();
    if (!client.Valid() || !server.Valid() || !echoClient.Valid() || !echoServer.Valid()) {
        record.failure = "the connections did not open";
        return;
    }
    test::SendAll(client.Get(), ProfileFrame("%wt|%wl") + FlapFrame(2, 1, "after"));
    test::SendAll(echoClient.Get(), "ping");
    const auto ping = test::ReceiveExactly(echoServer.Get(), 4);
    const auto pong =
        ping && test::SendAll(echoServer.Get(), *ping) ? test::ReceiveExactly(echoClient.Get(), 4) : std::nullopt;
    record.echoBack = pong == "ping";
    record.serverHadWhenEchoBack = test::Unread(server.Get());
    echoBack = true;
    std::string received;
    const auto deadline = PeerClock::now() + 30s;
    while (record.frames.size() < 2 && PeerClock::now() < deadline) {
        pollfd wait{server.Get(), POLLIN, 0};
        char chunk[4096];
        const ssize_t n = poll(&wait, 1, 100) == 1 ? recv(server.Get(), chunk, sizeof chunk, 0) : 0;
        if (n < 0 || (n == 0 && wait.revents != 0)) {
            break;
        }
        received.append(chunk, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        for (std::string& frame : test::TakeFrames(received)) {
            record.frames.push_back(std::move(frame));
        }
    }
}

// With ReadID3 on, the capture reads the playing file's tags on the worker. Here that read waits behind
// a piece of work that stands in for a slow disk, on a file of several GiB that is mostly a hole: the relay goes
// on meanwhile, and the request with the tags, then the frame behind it, go out once the read is done.
TEST_F(MainFormCaptureTest, TagsOfALargeFileAreReadWhileOtherConnectionsFlow) {
    const std::filesystem::path song = folder_.Path() / "large song.mp3";
    {
        std::ofstream file(song, std::ios::binary);
        file.seekp((std::int64_t{2} << 30) - 128);
        file << "TAG" << std::string("Sparse Song").append(19, '\0') << std::string(30 + 30 + 4 + 30, '\0') << '\xFF';
    }
    ASSERT_EQ(std::filesystem::file_size(song), std::uintmax_t{2} << 30);
    WriteSettings(1);
    MainForm form(desktop_, services_.Services(), folder_.Path());
    form.Start();
    ASSERT_EQ(form.Listening(), 1);
    test::FakePlayer player(
        "kestrelitetags", "Playing",
        Song("Band", "Song", 187000000, QUrl::fromLocalFile(QString::fromStdString(song.string())).toString()));
    ASSERT_TRUE(StartPlayer(player));

    // The slow disk: the worker's reads run one after another, so the capture's read starts only after this.
    test::HeldWorker disk(MainFormProbe::FormWorker(form));

    ReadRecord record;
    std::atomic<bool> echoBack{false};
    std::atomic<bool> done{false};
    std::thread peers([&] {
        RunEchoDuringRead(proxyPort_, echoBack, record);
        done = true;
    });
    WaitUntil([&] { return echoBack.load() || done.load(); }, 20000);
    disk.Release();
    WaitUntil([&] { return done.load(); }, 60000);
    peers.join();
    ASSERT_EQ(record.failure, "");

    EXPECT_TRUE(record.echoBack);
    EXPECT_EQ(record.serverHadWhenEchoBack, 0) << "the capture's request went out before the echo came back";
    ASSERT_EQ(record.frames.size(), 2u);
    // A hole holds no MPEG frame: the length is the player's.
    EXPECT_EQ(ProfileOf(record.frames[0]), "Sparse Song|3:07");
    EXPECT_EQ(record.frames[1].substr(6), "after");
}

} // namespace
} // namespace kestrelite
