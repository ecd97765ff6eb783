#pragma once

// The pause before a stopped helper is started again: it doubles from the first to the longest with each stop
// in a row, and starts over after a run that lasted a while, so a helper that keeps failing costs little and
// one that failed once after a long run comes back at once.

namespace kestrelite {

class RestartPause {
public:
    /// Pauses in milliseconds; a run of at least steadyRun milliseconds starts them over.
    RestartPause(int first, int longest, int steadyRun);

    /// The pause before the next start, after a run that lasted ranFor milliseconds.
    int Next(long long ranFor);

private:
    int first_;
    int longest_;
    int steadyRun_;
    int next_;
};

} // namespace kestrelite
