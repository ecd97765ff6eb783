// The timers of the socket layer: on the event loop (NativeTimer) and on the clock a test moves (MemoryTimer).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/socket/MemorySocketFactory.h"
#include "platform/socket/NativeSocketFactory.h"
#include "support/EventLoop.h"

namespace kestrelite {
namespace {

using test::EnsureApplication;
using test::RunFor;
using test::WaitUntil;

// Starting at 10 ms, three ticks cannot arrive before 30 ms of the factory's clock have passed, so
// the elapsed-time check bounds how early a repeating timer may fire.
TEST(SocketTimerTest, ANativeTimerTicksUntilStopped) {
    EnsureApplication();
    NativeSocketFactory factory;
    int ticks = 0;
    const auto timer = factory.CreateTimer([&] { ++ticks; });
    EXPECT_FALSE(timer->Running());
    const std::int64_t started = factory.NowMilliseconds();
    timer->Start(10);
    EXPECT_TRUE(timer->Running());
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }));
    EXPECT_GE(factory.NowMilliseconds() - started, 30);
    timer->Stop();
    EXPECT_FALSE(timer->Running());
    // The count is taken right after Stop so that the following 50 ms of loop turns can show that
    // no tick comes late.
    const int stoppedAt = ticks;
    RunFor(50);
    EXPECT_EQ(ticks, stoppedAt);
}

// The work resets the unique_ptr that owns the timer, so the timer is destroyed inside its own
// callback; waiting until the pointer is null and then 20 ms more shows the single tick was the
// only one.
TEST(SocketTimerTest, ANativeTimerMayBeDestroyedByItsOwnWork) {
    EnsureApplication();
    NativeSocketFactory factory;
    int ticks = 0;
    std::unique_ptr<SocketTimer> timer = factory.CreateTimer([&] {
        ++ticks;
        timer.reset();
    });
    timer->Start(1);
    ASSERT_TRUE(WaitUntil([&] { return timer == nullptr; }));
    RunFor(20);
    EXPECT_EQ(ticks, 1);
}

TEST(SocketTimerTest, MemoryTimersTickInTheOrderTheirTimesFallDue) {
    MemorySocketFactory factory;
    std::vector<std::string> log;
    const auto slow = factory.CreateTimer([&] { log.push_back("slow " + std::to_string(factory.NowMilliseconds())); });
    const auto fast = factory.CreateTimer([&] { log.push_back("fast " + std::to_string(factory.NowMilliseconds())); });
    slow->Start(300);
    fast->Start(200);
    // Due times up to 599 are fast at 200 and 400 and slow at 300, taken in that order; the next
    // ones, both at 600, lie past the clock, which stops at exactly 599.
    factory.AdvanceClock(599);
    EXPECT_EQ(log, (std::vector<std::string>{"fast 200", "slow 300", "fast 400"}));
    EXPECT_EQ(factory.NowMilliseconds(), 599);
    log.clear();
    // With fast stopped, one more millisecond reaches 600, where only slow is due.
    fast->Stop();
    factory.AdvanceClock(1);
    EXPECT_EQ(log, std::vector<std::string>{"slow 600"});
}

TEST(SocketTimerTest, AMemoryTimerMayStopRestartOrDestroyItselfWhileTicking) {
    MemorySocketFactory factory;
    std::vector<std::int64_t> ticks;
    std::unique_ptr<SocketTimer> timer;
    timer = factory.CreateTimer([&] {
        ticks.push_back(factory.NowMilliseconds());
        if (ticks.size() == 1) {
            timer->Start(50); // the count starts anew from here
        } else if (ticks.size() == 2) {
            timer->Stop();
        } else {
            timer.reset();
        }
    });
    // Trace: the tick at 100 restarts for 50, giving 150; that tick stops the timer, so the rest
    // of the advance to 1000 is quiet.
    timer->Start(100);
    factory.AdvanceClock(1000);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{100, 150}));
    // Restarting at 1000 makes 1010 due; that third tick destroys the timer, leaving the pointer
    // null.
    timer->Start(10);
    factory.AdvanceClock(100);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{100, 150, 1010}));
    EXPECT_EQ(timer, nullptr);
}

} // namespace
} // namespace kestrelite
