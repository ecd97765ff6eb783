#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kestrelite {

/// The bytes of one connection not yet handed to the system, in order. Bytes handed over leave from a moving
/// start, so a partial send does not move the rest; an emptied queue gives its memory back, and so does a queue
/// that has handed over half of a large burst (what is left moves to an allocation of its size).
class SendQueue {
public:
    SendQueue() = default;
    /// A queue holding bytes, none of them handed over yet.
    explicit SendQueue(std::string bytes) : bytes_(std::move(bytes)) {}

    /// The bytes not yet handed over.
    std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size() - start_); }
    bool Empty() const { return start_ == bytes_.size(); }
    /// The memory the queue holds, in bytes.
    std::size_t Capacity() const { return bytes_.capacity(); }
    /// The bytes not yet handed over, in order.
    std::string_view Unsent() const { return std::string_view(bytes_).substr(start_); }

    /// Adds data at the end.
    void Append(std::string_view data);
    /// Marks the first n unsent bytes as handed over; the memory goes once all are.
    void Consume(std::size_t n);
    /// Forgets everything and gives the memory back.
    void Clear();

private:
    std::string bytes_;
    std::size_t start_ = 0; // bytes at the front of bytes_ already handed over
};

} // namespace kestrelite
