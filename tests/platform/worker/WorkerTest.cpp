/*
 * Tests Worker, which runs named WorkerTarget methods and posted closures one at a time, in the
 * order given, on a thread other than the caller's. RunOnWorker returns once a call is accepted,
 * before the method runs, so each test waits for the outcome by polling IsBusy with WaitFor or by
 * waiting on a promise that GateTarget fulfils. IsBusy covers only named methods, whether queued
 * or running. Only one named method may be pending at a time. StopWorker blocks until the current
 * item finishes, drops everything still queued, and makes later RunOnWorker and Post calls return
 * false.
 */
#include "platform/worker/Worker.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

using namespace std::chrono_literals;

// A target whose "Block" method waits until the test releases it, so busy states can be observed exactly.
class GateTarget : public WorkerTarget {
public:
    // Records every call, including a throwing one, before acting on the name, so "calls" also
    // counts failed steps. "Block" can run only once per target, because the started and release
    // promises can each be fulfilled only once. The result is true only for "Block" and "Quick".
    bool InvokeOnWorker(const std::string& name, int argument) override {
        calls.fetch_add(1);
        lastArgument = argument;
        threadId = std::this_thread::get_id();
        if (name == "Throw") {
            throw std::runtime_error("failed step");
        }
        if (name == "Block") {
            // Signals the test that the method is now running, and only then parks on the release
            // promise, so the test sees a busy worker at a known point.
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

// Polls up to 500 times at 10 ms, about 5 s in all. It checks once more at the end, so a condition
// that turns true after the last sleep still counts.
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
    // The method runs after RunOnWorker returns, so the test waits for the worker to go idle
    // before it reads the target's fields.
    ASSERT_TRUE(WaitFor([&] { return !worker.IsBusy(); }));
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(target.lastArgument, 7);
    // A different thread id shows the method did not run inline in RunOnWorker.
    EXPECT_NE(target.threadId, std::this_thread::get_id());
}

TEST(Worker, IsBusyWhileAMethodRunsAndRefusesASecondCall) {
    Worker worker;
    GateTarget target;
    auto started = target.started.get_future();
    ASSERT_TRUE(worker.RunOnWorker(target, "Block", 0));
    // Waiting for "started" ensures Block is inside the method, so the busy check below cannot
    // race the method's start.
    ASSERT_EQ(started.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(worker.IsBusy());
    // Refused while Block runs. The final count of 2 shows the refused call never ran later.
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
    // Thrown inside the worker and not seen here. The call is still accepted and counted, which is
    // why the total below is 2.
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
    // StopWorker runs on its own thread because it blocks until Block returns. Otherwise the test
    // could not release Block.
    auto stopped = std::async(std::launch::async, [&] { worker.StopWorker(0); });
    // Still pending after 100 ms shows that StopWorker waits for the running method.
    EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);
    target.release.set_value();
    ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
    // After a stop, calls are refused and nothing more reaches the target, so the count stays at
    // 1.
    EXPECT_FALSE(worker.RunOnWorker(target, "Quick", 0));
    EXPECT_EQ(target.calls, 1);
}

TEST(Worker, PostedWorkAndNamedMethodsRunOneAtATimeInTheOrderGiven) {
    Worker worker;
    GateTarget target;
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
    const auto note = [&](const std::string& step) {
        std::lock_guard lock(mutex);
        order.push_back(step);
        threads.push_back(std::this_thread::get_id());
    };
    auto started = target.started.get_future();
    // One read goes in before the method and two after, to show that the queue keeps order across
    // posted work and named methods.
    ASSERT_TRUE(worker.Post([&] { note("first read"); }));
    ASSERT_TRUE(worker.RunOnWorker(target, "Block", 0));
    ASSERT_TRUE(worker.Post([&] { note("second read"); }));
    ASSERT_TRUE(worker.Post([&] { note("third read"); }));
    ASSERT_EQ(started.wait_for(5s), std::future_status::ready);
    {
        std::lock_guard lock(mutex);
        // While Block waits, only the read queued ahead of it has run. The later reads wait behind
        // it and do not run beside it.
        EXPECT_EQ(order, std::vector<std::string>{"first read"}) << "work queued behind the method ran beside it";
    }
    target.release.set_value();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(mutex);
        return order.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"first read", "second read", "third read"}));
    // The first and last reads ran on the same thread as the named method, so one worker thread
    // serves both kinds of work.
    EXPECT_EQ(threads[0], target.threadId);
    EXPECT_EQ(threads[2], target.threadId);
    EXPECT_NE(target.threadId, std::this_thread::get_id());
}

TEST(Worker, PostedWorkDoesNotMakeTheWorkerBusyForNamedMethods) {
    Worker worker;
    GateTarget target;
    std::promise<void> readStarted;
    std::promise<void> readRelease;
    ASSERT_TRUE(worker.Post([&] {
        readStarted.set_value();
        readRelease.get_future().wait();
    }));
    ASSERT_EQ(readStarted.get_future().wait_for(5s), std::future_status::ready);
    // Posted work holds the worker thread but does not count as busy.
    EXPECT_FALSE(worker.IsBusy());
    // The method waits its turn behind the read; meanwhile it counts as busy and a second one is refused.
    ASSERT_TRUE(worker.RunOnWorker(target, "Quick", 0));
    // The named method is queued but has not started (calls is still 0), yet the worker already
    // reports busy.
    EXPECT_TRUE(worker.IsBusy());
    EXPECT_FALSE(worker.RunOnWorker(target, "Quick", 0));
    EXPECT_EQ(target.calls, 0);
    readRelease.set_value();
    ASSERT_TRUE(WaitFor([&] { return !worker.IsBusy(); }));
    EXPECT_EQ(target.calls, 1);
}

TEST(Worker, AThrowingPieceOfWorkLeavesTheWorkerUsable) {
    Worker worker;
    std::atomic<bool> ran{false};
    // The exception stays inside the worker. The closure posted next still runs.
    ASSERT_TRUE(worker.Post([] { throw std::runtime_error("failed read"); }));
    ASSERT_TRUE(worker.Post([&] { ran = true; }));
    EXPECT_TRUE(WaitFor([&] { return ran.load(); }));
}

TEST(Worker, StopWaitsForTheWorkUnderWayAndDropsWhatWaits) {
    Worker worker;
    GateTarget target;
    std::promise<void> readStarted;
    std::promise<void> readRelease;
    std::atomic<bool> readDone{false};
    std::atomic<bool> laterRan{false};
    ASSERT_TRUE(worker.Post([&] {
        readStarted.set_value();
        readRelease.get_future().wait();
        readDone = true;
    }));
    ASSERT_TRUE(worker.Post([&] { laterRan = true; }));
    // This Quick call waits behind two posts, so the stop below must drop it as well as the second
    // post.
    ASSERT_TRUE(worker.RunOnWorker(target, "Quick", 0));
    ASSERT_EQ(readStarted.get_future().wait_for(5s), std::future_status::ready);
    auto stopped = std::async(std::launch::async, [&] { worker.StopWorker(0); });
    EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);
    readRelease.set_value();
    ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(readDone);
    // The post queued behind the running read was dropped, and so was the Quick call (calls stays
    // 0).
    EXPECT_FALSE(laterRan);
    EXPECT_EQ(target.calls, 0);
    EXPECT_FALSE(worker.IsBusy());
    // After a stop, Post returns false, just as RunOnWorker does.
    EXPECT_FALSE(worker.Post([&] { laterRan = true; }));
}

} // namespace
} // namespace kestrelite
