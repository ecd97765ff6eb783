#include "platform/worker/Worker.h"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

using namespace std::chrono_literals;

// A target whose "Block" method waits until the test releases it, so busy states can be observed exactly.
class GateTarget : public WorkerTarget {
public:
    bool InvokeOnWorker(const std::string& name, int argument) override {
        calls.fetch_add(1);
        lastArgument = argument;
        threadId = std::this_thread::get_id();
        if (name == "Throw") {
            throw std::runtime_error("failed step");
        }
        if (name == "Block") {
            started.set_value();
            release.get_future().wait();
        }
        return name == "Block" || name == "Quick";
    }

    std::atomic<int> calls{0};
    std::atomic<int> lastArgument{-1};
    std::thread::id threadId;
    std::promise<void> started;
    std::promise<void> release;
};

template <typename Predicate> bool WaitFor(Predicate done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

TEST(Worker, RunsTheNamedMethodAwayFromTheCallingThread) {
    Worker worker;
    GateTarget target;
    ASSERT_TRUE(worker.RunOnWorker(target, "Quick", 7));
    ASSERT_TRUE(WaitFor([&] { return !worker.IsBusy(); }));
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(target.lastArgument, 7);
    EXPECT_NE(target.threadId, std::this_thread::get_id());
}

TEST(Worker, IsBusyWhileAMethodRunsAndRefusesASecondCall) {
    Worker worker;
    GateTarget target;
    auto started = target.started.get_future();
    ASSERT_TRUE(worker.RunOnWorker(target, "Block", 0));
    ASSERT_EQ(started.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(worker.IsBusy());
    EXPECT_FALSE(worker.RunOnWorker(target, "Quick", 0));
    target.release.set_value();
    ASSERT_TRUE(WaitFor([&] { return !worker.IsBusy(); }));
    EXPECT_TRUE(worker.RunOnWorker(target, "Quick", 0));
    ASSERT_TRUE(WaitFor([&] { return !worker.IsBusy(); }));
    EXPECT_EQ(target.calls, 2);
}

TEST(Worker, AThrowingMethodLeavesTheWorkerUsable) {
    Worker worker;
    GateTarget target;
    ASSERT_TRUE(worker.RunOnWorker(target, "Throw", 0));
    ASSERT_TRUE(WaitFor([&] { return !worker.IsBusy(); }));
    ASSERT_TRUE(worker.RunOnWorker(target, "Quick", 0));
    ASSERT_TRUE(WaitFor([&] { return !worker.IsBusy(); }));
    EXPECT_EQ(target.calls, 2);
}

TEST(Worker, StopWaitsForTheRunningMethodAndRunsNothingAfterwards) {
    Worker worker;
    GateTarget target;
    auto started = target.started.get_future();
    ASSERT_TRUE(worker.RunOnWorker(target, "Block", 0));
    ASSERT_EQ(started.wait_for(5s), std::future_status::ready);
    auto stopped = std::async(std::launch::async, [&] { worker.StopWorker(0); });
    EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);
    target.release.set_value();
    ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(worker.RunOnWorker(target, "Quick", 0));
    EXPECT_EQ(target.calls, 1);
}

} // namespace
} // namespace kestrelite
