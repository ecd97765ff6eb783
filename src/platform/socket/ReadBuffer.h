#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kestrelite {

/// The received side of one connection: the bytes the system holds for it and the few it moved into memory.
/// Bytes stay in the system until they are taken, straight into the caller's string; only bytes a notification
/// left unread (and bytes received while reading is paused) move into this buffer, bounded by Sizes::limit, and
/// small reads (headers, frames) are served from one larger read into it. Taken bytes leave from a moving start,
/// so a reader taking small pieces does not move the rest each time. Waiting counts the buffered bytes plus what
/// the system held when last counted (less what was read since), up to Sizes::chunk of the latter. It also counts
/// the bytes taken since the last announcement, to tell bytes left unread from new ones.
class ReadBuffer {
public:
    /// Reads from the system into where, up to size bytes: the bytes read, 0 at the end of the stream, or a
    /// negative error number.
    using SystemRead = std::function<std::int64_t(char* where, std::size_t size)>;

    struct Sizes {
        std::int64_t limit;     // the most bytes kept in memory; above it the system holds the rest
        std::int64_t chunk;     // the most bytes counted as waiting in the system: one read never takes more
        std::int64_t smallRead; // reads up to this size are served from one larger read into the buffer
    };

    /// read takes bytes out of the system; peek copies them without taking them.
    ReadBuffer(Sizes sizes, SystemRead read, SystemRead peek);

    /// Changes the most bytes kept in memory (Sizes::limit); bytes kept above a lower limit stay until taken.
    void SetLimit(std::int64_t limit) { sizes_.limit = limit; }
    /// Notes how many bytes the system holds now (the count from the last look at it).
    void SetSystemBytes(std::int64_t bytes) { system_ = bytes; }
    /// The bytes the system held when last counted, less those read since.
    std::int64_t SystemBytes() const { return system_; }
    /// The bytes moved into memory and not taken yet.
    std::int64_t Buffered() const { return static_cast<std::int64_t>(bytes_.size() - start_); }
    /// Whether the buffer holds its limit or more, so no more should be moved into it.
    bool Full() const { return Buffered() >= sizes_.limit; }
    /// The bytes a reader can take now.
    std::int64_t Waiting() const;

    /// Takes up to maxBytes waiting bytes (all when negative) into out, replacing what it held; out keeps its
    /// allocation. Returns true when bytes were taken out of a full buffer, so it has room again.
    bool TakeInto(std::string& out, std::int64_t maxBytes);
    /// Copies up to maxBytes waiting bytes without taking them.
    std::string Peek(std::int64_t maxBytes);
    /// Moves the bytes the system held when last counted into the buffer, as far as the limit leaves room. Call
    /// only when SystemBytes is above 0 and the buffer is not Full. Returns what the read returned.
    std::int64_t MoveInFromSystem();

    /// Notes that n bytes waiting in the system were taken straight out of it (moved to another socket there).
    void TookFromSystem(std::int64_t n) {
        system_ = system_ > n ? system_ - n : 0;
        taken_ += n;
    }
    /// Starts a new announcement of waiting bytes to the reader.
    void StartAnnouncement(std::int64_t announced);
    /// The bytes of the last announcement the reader has not taken (negative when it took more, e.g. bytes that
    /// arrived meanwhile).
    std::int64_t LeftUnread() const { return announced_ - taken_; }

    /// Forgets everything and gives the memory back.
    void Clear();

private:
    void ReadAhead();
    // Marks n buffered bytes as taken; the memory goes once all are.
    void Consume(std::size_t n);
    void DropTakenBytes();

    Sizes sizes_;
    SystemRead read_;
    SystemRead peek_;
    std::string bytes_;
    std::size_t start_ = 0; // bytes at the front of bytes_ already taken
    std::int64_t system_ = 0;
    std::int64_t announced_ = 0;
    std::int64_t taken_ = 0; // bytes taken since the last announcement
};

} // namespace kestrelite
