#pragma once

// A guard for tests of code that must never wait on a named pipe (FIFO). Opening a FIFO for reading waits until
// a writer comes; if the code under test is still busy when the guard's time is up, the guard opens the FIFO
// for writing (again and again, until it goes), which ends each such wait: the test then goes on, and fails
// on Fired(), instead of hanging.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrelite::test {

/// Makes a named pipe (FIFO) at that path; throws when it cannot.
inline void MakeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make a named pipe");
    }
}

class FifoHangGuard {
public:
    /// Starts the clock for the FIFO at that path (made by the test).
    explicit FifoHangGuard(std::filesystem::path fifo, std::chrono::seconds limit = std::chrono::seconds(5))
        : fifo_(std::move(fifo)), thread_([this, limit] { Watch(limit); }) {}

    ~FifoHangGuard() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    FifoHangGuard(const FifoHangGuard&) = delete;
    FifoHangGuard& operator=(const FifoHangGuard&) = delete;

    /// True once the time was up before the guard went: the code under test waited (on the FIFO, most likely).
    bool Fired() const {
        std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    void Watch(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, limit, [this] { return stopped_; })) {
            return;
        }
        fired_ = true;
        // A non-blocking open for writing succeeds only while someone has the FIFO open for reading, which
        // includes a reader still waiting in its open; closing at once leaves that reader at the end of the file.
        while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopped_; })) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    std::filesystem::path fifo_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    bool fired_ = false;
    std::thread thread_; // last: it starts once everything it uses is there
};

} // namespace kestrelite::test
