#pragma once

// Runs slow work (reading a music file's tags) away from the user-interface thread, which relays all proxy
// traffic, and continues on that thread when the work is done.

#include <functional>

#include <QObject>
#include <QThreadPool>

namespace kestrelite {

class OffThreadRunner {
public:
    /// then runs on home's thread, and only while home lives.
    explicit OffThreadRunner(QObject& home);
    /// Drops the work not yet started and waits for the work under way, so nothing it touches goes first.
    ~OffThreadRunner();
    OffThreadRunner(const OffThreadRunner&) = delete;
    OffThreadRunner& operator=(const OffThreadRunner&) = delete;

    /// Runs work on the runner's thread, one piece after another in the order given, then then on home's
    /// thread through its event loop. Neither may throw.
    void Run(std::function<void()> work, std::function<void()> then);

private:
    QObject& home_;
    QThreadPool pool_;
};

} // namespace kestrelite
