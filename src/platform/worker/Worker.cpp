#include "platform/worker/Worker.h"

#include <utility>

namespace kestrelite {

Worker::Worker() : thread_([this] { Loop(); }) {}

Worker::~Worker() {
    StopWorker(0);
}

bool Worker::RunOnWorker(WorkerTarget& target, const std::string& name, int argument) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || namedQueued_ || namedRunning_) {
            return false;
        }
        queue_.push_back({[&target, name, argument] { target.InvokeOnWorker(name, argument); }, true});
        namedQueued_ = true;
    }
    wake_.notify_one();
    return true;
}

bool Worker::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return false;
        }
        queue_.push_back({std::move(work), false});
    }
    wake_.notify_one();
    return true;
}

bool Worker::IsBusy() const {
    std::lock_guard lock(mutex_);
    return namedQueued_ || namedRunning_;
}

void Worker::StopWorker(int /*argument*/) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear(); // what has not begun is dropped; what runs is waited for
        namedQueued_ = false;
    }
    wake_.notify_one();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void Worker::Loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (stopping_) {
            return;
        }
        std::function<void()> run = std::move(queue_.front().run);
        const bool named = queue_.front().named;
        queue_.pop_front();
        if (named) {
            namedQueued_ = false;
            namedRunning_ = true;
        }
        lock.unlock();
        try {
            run();
        } catch (...) {
            // A failed step must not take the worker down with it; the next one runs as usual.
        }
        run = nullptr; // what the work holds goes before the lock is taken again
        lock.lock();
        if (named) {
            namedRunning_ = false;
        }
    }
}

} // namespace kestrelite
