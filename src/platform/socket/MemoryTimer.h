#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/socket/SocketTimer.h"

namespace kestrelite {

class MemorySocketFactory;

/// A SocketTimer on the test clock of a MemorySocketFactory: it ticks only when the test moves the clock on
/// (MemorySocketFactory::AdvanceClock).
class MemoryTimer : public SocketTimer {
public:
    /// What the factory keeps of a timer; it outlives the timer while a tick runs.
    struct State {
        std::function<void()> work;
        std::int64_t interval = 0;
        std::int64_t due = 0;
        bool running = false;
    };

    MemoryTimer(MemorySocketFactory& factory, std::function<void()> work);
    ~MemoryTimer() override;
    MemoryTimer(const MemoryTimer&) = delete;
    MemoryTimer& operator=(const MemoryTimer&) = delete;

    void Start(std::int64_t intervalMilliseconds) override;
    void Stop() override;
    bool Running() const override;

private:
    MemorySocketFactory& factory_;
    std::shared_ptr<State> state_;
};

} // namespace kestrelite
