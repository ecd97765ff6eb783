#include "shell/OffThreadRunner.h"

#include <utility>

namespace kestrelite {

OffThreadRunner::OffThreadRunner(QObject& home) : home_(home) {
    // One thread: reads of the same disk gain nothing from running side by side.
    pool_.setMaxThreadCount(1);
}

OffThreadRunner::~OffThreadRunner() {
    pool_.clear();
    pool_.waitForDone();
}

void OffThreadRunner::Run(std::function<void()> work, std::function<void()> then) {
    pool_.start([home = &home_, work = std::move(work), then = std::move(then)]() mutable {
        work();
        // Queued to home: dropped if home is gone by the time the event loop gets to it.
        QMetaObject::invokeMethod(home, std::move(then), Qt::QueuedConnection);
    });
}

} // namespace kestrelite
