#include "platform/socket/SendQueue.h"

namespace kestrelite {
namespace {

// A queue that has handed over half of what it holds gives back the memory above this, so a burst's allocation
// does not stay with a connection whose peer has slowed down.
constexpr std::size_t KeptCapacity = 64 << 10;

} // namespace

void SendQueue::Append(std::string_view data) {
    // The sent front goes once it is half the queue, so a queue that never empties does not grow without end.
    if (start_ > 0 && start_ >= bytes_.size() / 2) {
        bytes_.erase(0, start_);
        start_ = 0;
    }
    bytes_.append(data);
}

void SendQueue::Consume(std::size_t n) {
    start_ += n;
    if (start_ == bytes_.size()) {
        Clear(); // an idle connection keeps no send buffer
    } else if (bytes_.capacity() > KeptCapacity && start_ >= bytes_.size() / 2) {
        bytes_ = std::string(Unsent()); // an allocation of the size left
        start_ = 0;
    }
}

void SendQueue::Clear() {
    std::string().swap(bytes_);
    start_ = 0;
}

} // namespace kestrelite
