#pragma once

namespace kestrelite {

/// Waits the given number of seconds on a monotonic clock while the event loop keeps handling events:
/// timers, proxy traffic and even a nested refresh run meanwhile.
void Pause(double seconds);

} // namespace kestrelite
