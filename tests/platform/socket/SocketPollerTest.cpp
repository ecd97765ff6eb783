// The thread's epoll set behind every SocketWatcher, on real socket pairs: every ready descriptor is handed on
// however many are ready at once, the event loop turns between batches, and a callback may stop, destroy or
// replace other watchers while a batch runs.

#include "platform/socket/SocketPoller.h"

#include <memory>
#include <set>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <gtest/gtest.h>

#include "platform/socket/SocketWatcher.h"
#include "support/EventLoop.h"

namespace kestrelite {
namespace {

using test::EnsureApplication;
using test::RunFor;
using test::WaitUntil;

// A connected pair of stream sockets: the watcher watches near; the test writes into far.
struct Pair {
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0); }
    ~Pair() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    int Near() const { return fds[0]; }
    void Write() const { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
    void Take() const {
        char byte = 0;
        EXPECT_EQ(::read(fds[0], &byte, 1), 1);
    }

    int fds[2] = {-1, -1};
};

// Watchers over socket pairs that count their calls; by default a readable call takes the byte that woke it.
class SocketPollerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void Make(int count) {
        for (int i = 0; i < count; ++i) {
            pairs.push_back(std::make_unique<Pair>());
            readCalls.push_back(0);
            writeCalls.push_back(0);
            watchers.push_back(
                std::make_unique<SocketWatcher>([this, i] { Readable(i); }, [this, i] { ++writeCalls[i]; }));
            watchers.back()->Watch(pairs.back()->Near());
        }
    }

    void Readable(int i) {
        ++readCalls[i];
        order.push_back(i);
        if (onRead) {
            onRead(i);
        }
        if (i < static_cast<int>(watchers.size()) && watchers[i] != nullptr) {
            pairs[i]->Take();
        }
    }

    std::vector<std::unique_ptr<Pair>> pairs;
    std::vector<std::unique_ptr<SocketWatcher>> watchers;
    std::vector<int> readCalls;
    std::vector<int> writeCalls;
    std::vector<int> order;
    std::function<void(int)> onRead;
};

TEST_F(SocketPollerTest, EveryReadyDescriptorIsHandedOnOnceWhenManyMoreThanABatchAreReady) {
    const int count = 3 * SocketPoller::BatchSize + 5;
    Make(count);
    for (const auto& pair : pairs) {
        pair->Write();
    }
    ASSERT_TRUE(WaitUntil([&] { return static_cast<int>(order.size()) == count; }));
    RunFor(50);
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), static_cast<std::size_t>(count));
    EXPECT_EQ(static_cast<int>(order.size()), count) << "a descriptor was handed on twice";
}

// The loop turns between batches, so a posted event waits for one batch, not for every ready descriptor.
TEST_F(SocketPollerTest, EventsPostedDuringTheFirstBatchRunBeforeTheLastBatch) {
    const int count = 3 * SocketPoller::BatchSize;
    Make(count);
    for (const auto& pair : pairs) {
        pair->Write();
    }
    std::size_t callsBeforePosted = 0;
    bool posted = false;
    onRead = [&](int) {
        if (!posted) {
            posted = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { callsBeforePosted = order.size(); }, Qt::QueuedConnection);
        }
    };
    ASSERT_TRUE(WaitUntil([&] { return static_cast<int>(order.size()) == count && callsBeforePosted > 0; }));
    EXPECT_LE(callsBeforePosted, static_cast<std::size_t>(SocketPoller::BatchSize));
}

TEST_F(SocketPollerTest, WatchersStoppedOrDestroyedDuringABatchAreNotCalled) {
    const int count = 40;
    Make(count);
    for (const auto& pair : pairs) {
        pair->Write();
    }
    // The first watcher called stops every other even-numbered watcher and destroys every odd-numbered one
    // (itself excepted); all are ready in the same batch.
    int first = -1;
    onRead = [&](int i) {
        if (first >= 0) {
            return;
        }
        first = i;
        for (int j = 0; j < count; ++j) {
            if (j == i) {
                continue;
            }
            if (j % 2 == 0) {
                watchers[j]->Stop();
            } else {
                watchers[j].reset();
            }
        }
    };
    ASSERT_TRUE(WaitUntil([&] { return first >= 0; }));
    RunFor(100); // their bytes are still unread: a watcher still in the set would be called
    EXPECT_EQ(order, std::vector<int>{first});
}

TEST_F(SocketPollerTest, AWatcherDestroyedInItsOwnCallbackIsNotCalledAgain) {
    Make(3);
    onRead = [&](int i) {
        if (i == 1) {
            watchers[1].reset();
        }
    };
    for (const auto& pair : pairs) {
        pair->Write();
    }
    ASSERT_TRUE(WaitUntil([&] { return readCalls[0] == 1 && readCalls[1] == 1 && readCalls[2] == 1; }));
    pairs[1]->Write();
    pairs[0]->Write();
    ASSERT_TRUE(WaitUntil([&] { return readCalls[0] == 2; }));
    RunFor(50);
    EXPECT_EQ(readCalls[1], 1);
    EXPECT_EQ(readCalls[2], 1);
}

// A descriptor closed during a batch may come back under the same number for a new watcher, which may take the
// old one's place in the set: the old readiness is not the new watcher's.
TEST_F(SocketPollerTest, ANewWatcherOnAReusedDescriptorDoesNotGetTheOldOnesReadiness) {
    Make(20);
    for (const auto& pair : pairs) {
        pair->Write();
    }
    std::unique_ptr<Pair> fresh;
    std::unique_ptr<SocketWatcher> freshWatcher;
    int freshCalls = 0;
    int first = -1;
    onRead = [&](int i) {
        if (first >= 0) {
            return;
        }
        first = i;
        const int victim = i == 0 ? 1 : 0;
        const int oldFd = pairs[victim]->Near();
        watchers[victim].reset();
        pairs[victim].reset();
        fresh = std::make_unique<Pair>();
        EXPECT_EQ(fresh->Near(), oldFd) << "the system did not give the number out again";
        freshWatcher = std::make_unique<SocketWatcher>([&] { ++freshCalls; }, nullptr);
        freshWatcher->Watch(fresh->Near());
    };
    ASSERT_TRUE(WaitUntil([&] { return static_cast<int>(order.size()) == 19; }));
    RunFor(50);
    EXPECT_EQ(freshCalls, 0);
    fresh->Write();
    ASSERT_TRUE(WaitUntil([&] { return freshCalls > 0; }));
}

TEST_F(SocketPollerTest, SidesSwitchedOffAreQuietAndSwitchedOnAgainAreCalledForWhatWaits) {
    Make(1);
    watchers[0]->SetReading(false);
    pairs[0]->Write();
    RunFor(50);
    EXPECT_EQ(readCalls[0], 0);
    watchers[0]->SetWriting(true);
    ASSERT_TRUE(WaitUntil([&] { return writeCalls[0] > 0; }));
    watchers[0]->SetWriting(false);
    const int writes = writeCalls[0];
    RunFor(50);
    EXPECT_EQ(writeCalls[0], writes);
    EXPECT_EQ(readCalls[0], 0);
    watchers[0]->SetReading(true);
    ASSERT_TRUE(WaitUntil([&] { return readCalls[0] == 1; }));
}

// The peer's end while both sides are off is heard once reading is switched on again.
TEST_F(SocketPollerTest, APeersEndWhileBothSidesAreOffIsHeardWhenReadingComesBack) {
    Make(1);
    int ends = 0;
    watchers[0] = std::make_unique<SocketWatcher>(
        [&] {
            char byte = 0;
            if (::read(pairs[0]->Near(), &byte, 1) == 0) {
                ++ends;
                watchers[0]->Stop();
            }
        },
        nullptr);
    watchers[0]->Watch(pairs[0]->Near());
    watchers[0]->SetReading(false);
    ::shutdown(pairs[0]->fds[1], SHUT_RDWR);
    RunFor(50);
    EXPECT_EQ(ends, 0);
    watchers[0]->SetReading(true);
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }));
}

// After a turn with events the loop keeps turning for a moment, so the next event of a conversation finds the thread
// awake; once nothing comes it sleeps again, so an idle program does not spin.
TEST_F(SocketPollerTest, AfterEventsTheLoopStaysAwakeBrieflyAndThenSleepsAgain) {
    Make(1);
    const std::shared_ptr<SocketPoller> poller = SocketPoller::OfThisThread();
    std::vector<bool> awakeDuringEvent;
    onRead = [&](int) { awakeDuringEvent.push_back(poller->KeepingAwake()); };
    for (int round = 0; round < 2; ++round) {
        pairs[0]->Write();
        ASSERT_TRUE(WaitUntil([&] { return readCalls[0] == round + 1; }));
        EXPECT_TRUE(WaitUntil([&] { return !poller->KeepingAwake(); })) << "round " << round;
    }
    EXPECT_EQ(awakeDuringEvent, (std::vector<bool>{true, true}));
}

// A watcher stopped just before its descriptor closes leaves the epoll set with the close. While another holder of
// the descriptor (a child process between fork and exec) keeps it open, its events still come and are dropped; a new
// descriptor with the same number is watched afresh.
TEST_F(SocketPollerTest, AWatcherStoppedBeforeItsDescriptorClosesHearsNothingMore) {
    Make(1);
    const int shared = ::dup(pairs[0]->Near());
    ASSERT_GE(shared, 0);
    const int number = pairs[0]->Near();
    watchers[0]->StopBeforeClose();
    ::close(pairs[0]->fds[0]);
    pairs[0]->fds[0] = -1;
    ASSERT_EQ(::write(pairs[0]->fds[1], "x", 1), 1);
    RunFor(50);
    EXPECT_EQ(readCalls[0], 0);

    int fds[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    ASSERT_EQ(fds[0], number) << "the new pair is expected to take the closed number";
    int calls = 0;
    SocketWatcher next(
        [&] {
            ++calls;
            char byte = 0;
            EXPECT_EQ(::read(fds[0], &byte, 1), 1);
        },
        [] {});
    next.Watch(fds[0]);
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    EXPECT_TRUE(WaitUntil([&] { return calls == 1; }));
    EXPECT_EQ(readCalls[0], 0);
    next.Stop();
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(shared);
}

} // namespace
} // namespace kestrelite
