#pragma once

// The worker: runs one named method of its target at a time on a second thread, so slow system queries
// never hold up the user-interface thread that relays all proxy traffic.

#include <condition_variable>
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

    /// Starts target.name(argument) on the worker thread and returns at once. False (nothing started) while
    /// a method still runs or after StopWorker: the queue holds one call.
    bool RunOnWorker(WorkerTarget& target, const std::string& name, int argument);

    /// True while a method started by RunOnWorker has not finished.
    bool IsBusy() const;

    /// Waits for a running method to end, then ends the thread; nothing runs on the worker afterwards.
    void StopWorker(int argument);

private:
    void Loop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    WorkerTarget* target_ = nullptr;
    std::string name_;
    int argument_ = 0;
    bool pending_ = false;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace kestrelite
