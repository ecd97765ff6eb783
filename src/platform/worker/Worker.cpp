#include "platform/worker/Worker.h"

namespace kestrelite {

Worker::Worker() : thread_([this] { Loop(); }) {}

Worker::~Worker() {
    StopWorker(0);
}

bool Worker::RunOnWorker(WorkerTarget& target, const std::string& name, int argument) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || pending_ || running_) {
            return false;
        }
        target_ = &target;
        name_ = name;
        argument_ = argument;
        pending_ = true;
    }
    wake_.notify_one();
    return true;
}

bool Worker::IsBusy() const {
    std::lock_guard lock(mutex_);
    return pending_ || running_;
}

void Worker::StopWorker(int /*argument*/) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_ = false; // a call not yet begun is dropped; a running one is waited for
    }
    wake_.notify_one();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void Worker::Loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (stopping_) {
            return;
        }
        pending_ = false;
        running_ = true;
        WorkerTarget* target = target_;
        const std::string name = name_;
        const int argument = argument_;
        lock.unlock();
        try {
            target->InvokeOnWorker(name, argument);
        } catch (...) {
            // A failed refresh step must not take the worker down with it; the next call runs as usual.
        }
        lock.lock();
        running_ = false;
    }
}

} // namespace kestrelite
