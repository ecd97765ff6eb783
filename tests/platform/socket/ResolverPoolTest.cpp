// The resolver threads on a resolver that answers when the test says: answers come through the event loop, the
// threads are few, a lookup whose connection ended is never run or never heard, the bound refuses at once, and
// the pool goes without waiting for a lookup stuck in the resolver.

#include "platform/socket/ResolverPool.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/EventLoop.h"

namespace kestrelite {
namespace {

using test::EnsureApplication;
using test::RunFor;
using test::WaitUntil;

constexpr std::uint32_t Answered = 0x0A000001; // 10.0.0.1

// A resolver for which names starting with "stuck" never answer until the test releases them (or ten seconds
// pass, so that nothing can hang), and every other name answers 10.0.0.1 at once. Its state outlives the pool, as
// the threads stuck in it do.
class GatedResolver {
public:
    ~GatedResolver() { Release(); }

    ResolverPool::Resolve Function() const {
        return [state = state_](const std::string& name) {
            std::unique_lock lock(state->mutex);
            state->asked.push_back(name);
            if (name.rfind("stuck", 0) != 0) {
                return HostAddresses{Answered};
            }
            ++state->inside;
            state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state->open; });
            --state->inside;
            return HostAddresses{};
        };
    }
    void Release() {
        {
            const std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->changed.notify_all();
    }
    // How many lookups are in the resolver and waiting for the release.
    int Inside() const {
        const std::lock_guard lock(state_->mutex);
        return state_->inside;
    }
    std::vector<std::string> Asked() const {
        const std::lock_guard lock(state_->mutex);
        return state_->asked;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int inside = 0;
        std::vector<std::string> asked;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A lookup with the answer it got, if any.
struct Asked {
    std::unique_ptr<HostLookup> lookup;
    std::shared_ptr<std::optional<HostAddresses>> answer = std::make_shared<std::optional<HostAddresses>>();
    bool Answered() const { return answer->has_value(); }
};

Asked Start(ResolverPool& pool, const std::string& name) {
    Asked asked;
    asked.lookup = pool.Start(name, [answer = asked.answer](HostAddresses addresses) { *answer = addresses; });
    return asked;
}

class ResolverPoolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    GatedResolver resolver;
};

TEST_F(ResolverPoolTest, AnAnswerComesThroughTheEventLoopAndMayDestroyItsLookup) {
    ResolverPool pool(resolver.Function());
    std::unique_ptr<HostLookup> lookup;
    std::optional<HostAddresses> answer;
    lookup = pool.Start("server.example", [&](HostAddresses addresses) {
        lookup.reset();
        answer = std::move(addresses);
    });
    ASSERT_NE(lookup, nullptr);
    EXPECT_FALSE(answer.has_value()) << "answered from inside the call";
    ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, HostAddresses{Answered});
    EXPECT_EQ(lookup, nullptr);
}

TEST_F(ResolverPoolTest, AKnownAnswerComesThroughTheEventLoopUnlessItsLookupIsDestroyed) {
    ResolverPool pool(resolver.Function());
    std::optional<HostAddresses> kept;
    bool droppedAnswered = false;
    const auto lookup = pool.Answer({0x7F000001}, [&](HostAddresses addresses) { kept = addresses; });
    pool.Answer({0x7F000001}, [&](HostAddresses) { droppedAnswered = true; }).reset();
    EXPECT_FALSE(kept.has_value()) << "answered from inside the call";
    ASSERT_TRUE(WaitUntil([&] { return kept.has_value(); }));
    EXPECT_EQ(*kept, HostAddresses{0x7F000001});
    RunFor(50);
    EXPECT_FALSE(droppedAnswered);
    EXPECT_TRUE(resolver.Asked().empty()) << "a known answer went to the resolver";
}

TEST_F(ResolverPoolTest, NoMoreThreadsRunThanThePoolHas) {
    ResolverPool pool(resolver.Function(), 2);
    Asked first = Start(pool, "stuck-1");
    Asked second = Start(pool, "stuck-2");
    Asked third = Start(pool, "server.example");
    ASSERT_TRUE(WaitUntil([&] { return resolver.Inside() == 2; }));
    RunFor(100);
    EXPECT_FALSE(third.Answered()) << "a third thread ran";
    EXPECT_EQ(resolver.Inside(), 2);
    resolver.Release();
    ASSERT_TRUE(WaitUntil([&] { return first.Answered() && second.Answered() && third.Answered(); }));
    EXPECT_EQ(*third.answer, HostAddresses{Answered});
    EXPECT_EQ(*first.answer, HostAddresses{});
}

TEST_F(ResolverPoolTest, AWaitingLookupWhoseConnectionEndedIsNeverRun) {
    ResolverPool pool(resolver.Function(), 1);
    Asked stuck = Start(pool, "stuck");
    ASSERT_TRUE(WaitUntil([&] { return resolver.Inside() == 1; }));
    Asked dropped = Start(pool, "dropped.example");
    Asked kept = Start(pool, "kept.example");
    dropped.lookup.reset();
    resolver.Release();
    ASSERT_TRUE(WaitUntil([&] { return kept.Answered(); }));
    RunFor(50);
    EXPECT_EQ(resolver.Asked(), (std::vector<std::string>{"stuck", "kept.example"}));
    EXPECT_FALSE(dropped.Answered());
}

TEST_F(ResolverPoolTest, PastTheBoundALookupIsRefusedAtOnceAndADroppedRunningOneMakesRoomAtOnce) {
    ResolverPool pool(resolver.Function(), 1, 2);
    Asked running = Start(pool, "stuck");
    ASSERT_TRUE(WaitUntil([&] { return resolver.Inside() == 1; }));
    Asked waiting = Start(pool, "waiting.example");
    Asked refused = Start(pool, "refused.example");
    EXPECT_EQ(refused.lookup, nullptr);

    // The connection of the running lookup ends: its thread is still stuck, yet the lookup no longer counts.
    running.lookup.reset();
    Asked admitted = Start(pool, "admitted.example");
    EXPECT_NE(admitted.lookup, nullptr);
    EXPECT_EQ(resolver.Inside(), 1);

    resolver.Release();
    ASSERT_TRUE(WaitUntil([&] { return waiting.Answered() && admitted.Answered(); }));
    RunFor(50);
    EXPECT_FALSE(running.Answered()) << "the answer of a lookup whose connection ended was delivered";
    EXPECT_FALSE(refused.Answered());
    EXPECT_EQ(resolver.Asked(), (std::vector<std::string>{"stuck", "waiting.example", "admitted.example"}));
}

TEST_F(ResolverPoolTest, ThePoolGoesWithoutWaitingForALookupStuckInTheResolver) {
    auto pool = std::make_unique<ResolverPool>(resolver.Function(), 1);
    Asked stuck = Start(*pool, "stuck");
    ASSERT_TRUE(WaitUntil([&] { return resolver.Inside() == 1; }));
    stuck.lookup.reset();
    pool.reset();
    // Had the pool waited for its thread, the resolver would have given up by now.
    EXPECT_EQ(resolver.Inside(), 1);
    resolver.Release();
    ASSERT_TRUE(WaitUntil([&] { return resolver.Inside() == 0; }));
    RunFor(50);
    EXPECT_FALSE(stuck.Answered());
}

} // namespace
} // namespace kestrelite
