#pragma once

#include <cstdint>
#include <memory>

class QTimer;

namespace kestrelite {

/// Hands heap memory that connections freed back to the system. The C library keeps freed blocks for reuse, and
/// blocks scattered through the heap keep whole pages in the process: after a burst of stalled connections the
/// process would stay at its peak. A trim runs TrimDelayMilliseconds after the first end of a connection since the
/// last trim, so a proxy that ends connections all the time trims at most once per delay, never per connection.
class HeapTrimmer {
public:
    static constexpr int TrimDelayMilliseconds = 1000;

    HeapTrimmer();
    ~HeapTrimmer();
    HeapTrimmer(const HeapTrimmer&) = delete;
    HeapTrimmer& operator=(const HeapTrimmer&) = delete;

    /// Notes that a connection ended: a trim follows after the delay unless one is already due.
    void ConnectionEnded();
    /// The trims run so far.
    std::int64_t Trims() const { return trims_; }

private:
    void Trim();

    std::unique_ptr<QTimer> timer_;
    std::int64_t trims_ = 0;
};

} // namespace kestrelite
