/*
 * Runs one delayed heap trim after connections end. A single-shot timer, started only when it is
 * idle, calls Trim once per burst of endings.
 */
#include "platform/socket/HeapTrimmer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QTimer>

namespace kestrelite {

HeapTrimmer::HeapTrimmer() : timer_(std::make_unique<QTimer>()) {
    timer_->setSingleShot(true);
    timer_->setInterval(TrimDelayMilliseconds);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { Trim(); });
}

HeapTrimmer::~HeapTrimmer() = default;

void HeapTrimmer::ConnectionEnded() {
    // Restarting a running timer would push the trim further back on each ending.
    if (!timer_->isActive()) {
        timer_->start();
    }
}

void HeapTrimmer::Trim() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    ++trims_;
}

} // namespace kestrelite
