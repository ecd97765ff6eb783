#pragma once

#include <functional>
#include <memory>

#include "platform/socket/SocketPoller.h"

namespace kestrelite {

/// Watches one descriptor on the event loop of the thread that runs it (through that thread's SocketPoller): calls
/// readable when it can be read (or accepted from), writable when it can be written to, each while switched on.
class SocketWatcher {
public:
    SocketWatcher(std::function<void()> readable, std::function<void()> writable);
    ~SocketWatcher();
    SocketWatcher(const SocketWatcher&) = delete;
    SocketWatcher& operator=(const SocketWatcher&) = delete;

    /// Starts watching fd, reading switched on and writing off.
    void Watch(int fd);
    /// Starts watching fd with writing switched on and reading off: for the end of a connect, or for room to send.
    void WatchWriting(int fd);
    /// Stops watching. Safe from inside one of this watcher's own calls.
    void Stop();
    /// Stops watching a descriptor that the caller closes right after (one system call less than Stop).
    void StopBeforeClose();
    /// Switches the reading side on or off.
    void SetReading(bool on);
    /// Switches the writing side on or off.
    void SetWriting(bool on);
    /// Switches both sides at once (one change of the thread's epoll set instead of two).
    void SetSides(bool reading, bool writing);

private:
    friend class SocketPoller;

    void Start(int fd, bool reading, bool writing);
    void End(bool descriptorCloses);

    std::function<void()> readable_;
    std::function<void()> writable_;
    std::shared_ptr<SocketPoller> poller_; // held while watching
    SocketPoller::Id id_ = 0;
    bool reading_ = false;
    bool writing_ = false;
};

} // namespace kestrelite
