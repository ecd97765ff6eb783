#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/socket/SocketTimer.h"

class QTimer;

namespace kestrelite {

/// A SocketTimer on a QTimer of the thread that creates it.
class NativeTimer : public SocketTimer {
public:
    explicit NativeTimer(std::function<void()> work);
    ~NativeTimer() override;
    NativeTimer(const NativeTimer&) = delete;
    NativeTimer& operator=(const NativeTimer&) = delete;

    void Start(std::int64_t intervalMilliseconds) override;
    void Stop() override;
    bool Running() const override;

    /// Milliseconds on the monotonic clock that QTimer runs by.
    static std::int64_t Now();

private:
    std::function<void()> work_;
    std::unique_ptr<QTimer> timer_;
};

} // namespace kestrelite
