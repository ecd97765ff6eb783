#pragma once

// The worker: the program's one background thread. It runs one named method of its target at a time, and pieces
// of posted work, in the order they were handed over, so slow system queries and file reads never hold up the
// user-interface thread that relays all proxy traffic.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrelite {

/// What the worker runs: public methods of the main object, called by name with one argument.
class WorkerTarget {
public:
    virtual ~WorkerTarget() = default;
    /// Runs the method called name on the worker thread; false when there is no such method.
    virtual bool InvokeOnWorker(const std::string& name, int argument) = 0;
};

class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    /// Queues target.name(argument) behind the work already handed over and returns at once. False (nothing
    /// queued) while a named method is still queued or running, or after StopWorker: named methods take a queue
    /// of one.
    bool RunOnWorker(WorkerTarget& target, const std::string& name, int argument);

    /// Queues work behind everything handed over before it and returns at once; any number may wait. False
    /// (dropped) after StopWorker. An exception thrown by work ends that piece only.
    bool Post(std::function<void()> work);

    /// True while a method started by RunOnWorker has not finished; posted work does not count.
    bool IsBusy() const;

    /// Drops what has not begun, waits for what runs to end, then ends the thread; nothing runs on the worker
    /// afterwards.
    void StopWorker(int argument);

private:
    struct Job {
        std::function<void()> run;
        bool named = false;
    };

    void Loop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool namedQueued_ = false;
    bool namedRunning_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace kestrelite
