/*
 * Keeps a timer's work and schedule in a State that the factory holds only weakly; Start and Stop
 * just set the fields AdvanceClock reads.
 */
#include "platform/socket/MemoryTimer.h"

#include <algorithm>

#include "platform/socket/MemorySocketFactory.h"

namespace kestrelite {

MemoryTimer::MemoryTimer(MemorySocketFactory& factory, std::function<void()> work)
    : factory_(factory), state_(std::make_shared<State>()) {
    state_->work = std::move(work);
    factory_.AddTimer(state_);
}

MemoryTimer::~MemoryTimer() {
    state_->running = false;
}

void MemoryTimer::Start(std::int64_t intervalMilliseconds) {
    // An interval of at least 1 ms makes every tick move due forward, so AdvanceClock cannot
    // repeat one timer endlessly.
    state_->interval = std::max<std::int64_t>(intervalMilliseconds, 1);
    state_->due = factory_.NowMilliseconds() + state_->interval;
    state_->running = true;
}

void MemoryTimer::Stop() {
    state_->running = false;
}

bool MemoryTimer::Running() const {
    return state_->running;
}

} // namespace kestrelite
