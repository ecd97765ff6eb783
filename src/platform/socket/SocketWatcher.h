#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kestrelite {

/// Watches one descriptor on the event loop of the thread that runs it: calls readable when it can be read (or
/// accepted from), writable when it can be written to, each while switched on.
class SocketWatcher {
public:
    SocketWatcher(std::function<void()> readable, std::function<void()> writable);
    ~SocketWatcher();
    SocketWatcher(const SocketWatcher&) = delete;
    SocketWatcher& operator=(const SocketWatcher&) = delete;

    /// Starts watching fd, reading switched on and writing off.
    void Watch(int fd);
    /// Stops watching. Safe from inside one of this watcher's own calls.
    void Stop();
    /// Switches the reading side on or off.
    void SetReading(bool on);
    /// Switches the writing side on or off; its notifier is made the first time it is switched on, as most
    /// connections never need it.
    void SetWriting(bool on);

private:
    std::function<void()> readable_;
    std::function<void()> writable_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> reader_;
    std::unique_ptr<QSocketNotifier> writer_;
};

} // namespace kestrelite
