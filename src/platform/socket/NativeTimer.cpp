/*
 * Runs a stored callback on every tick of a QTimer that belongs to the creating thread, and reads
 * the monotonic clock in milliseconds. The QTimer is held in a unique_ptr but handed to Qt's
 * deferred deletion on destruction, so the timer can be destroyed from inside its own callback.
 */
#include "platform/socket/NativeTimer.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include <QTimer>

namespace kestrelite {

NativeTimer::NativeTimer(std::function<void()> work) : work_(std::move(work)), timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { work_(); });
}

NativeTimer::~NativeTimer() {
    timer_->stop();
    // Dropping every connection means the lambda that captured this can never run once the object
    // is gone, even if a tick was already queued.
    QObject::disconnect(timer_.get(), nullptr, nullptr, nullptr);
    // The timer may be destroyed from inside its own work, while QTimer is still delivering the tick.
    timer_.release()->deleteLater();
}

void NativeTimer::Start(std::int64_t intervalMilliseconds) {
    // QTimer takes an int, so the interval is clamped: 0 or -5 becomes 1 ms, and 5000000000
    // becomes 2147483647.
    const std::int64_t interval = std::clamp<std::int64_t>(intervalMilliseconds, 1, std::numeric_limits<int>::max());
    timer_->start(static_cast<int>(interval));
}

void NativeTimer::Stop() {
    timer_->stop();
}

bool NativeTimer::Running() const {
    return timer_->isActive();
}

std::int64_t NativeTimer::Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace kestrelite
