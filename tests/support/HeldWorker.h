#pragma once

// Holds the program's one worker thread as a slow or hung disk would: whatever is handed to the worker after the
// hold waits until the hold is released, at the latest when it goes out of scope, so a failing test never hangs.
// Declare it after the object that owns the worker, so it is released before that object waits for its thread.

#include <future>

#include "platform/worker/Worker.h"

namespace kestrelite::test {

class HeldWorker {
public:
    explicit HeldWorker(Worker& worker) {
        worker.Post([released = released_.get_future().share()] { released.wait(); });
    }
    ~HeldWorker() { Release(); }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    /// Lets the worker go on; again does nothing.
    void Release() {
        if (!done_) {
            done_ = true;
            released_.set_value();
        }
    }

private:
    std::promise<void> released_;
    bool done_ = false;
};

} // namespace kestrelite::test
