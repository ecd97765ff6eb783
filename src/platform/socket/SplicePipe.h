#pragma once

#include <cstdint>
#include <string>

namespace kestrelite {

/// A pipe through which the system moves bytes from one socket to another without copying them through the
/// program (splice). One serves every connection of a thread: it is empty whenever Move returns, so it holds no
/// connection's bytes between calls and costs two descriptors in all, not two per connection.
class SplicePipe {
public:
    /// What Move did.
    struct Moved {
        std::int64_t taken = 0; // bytes taken out of the source socket
        std::string left;       // of those, the bytes the destination did not take now, in order
        int error = 0;          // the error number that stopped sending to the destination, or 0
    };

    SplicePipe() = default;
    ~SplicePipe();
    SplicePipe(const SplicePipe&) = delete;
    SplicePipe& operator=(const SplicePipe&) = delete;

    /// Opens the pipe on first use; false when the system gives none.
    bool Open();
    /// Moves up to bytes from the socket from to the socket to. Stops early when from holds no more for now or to
    /// takes no more; what to did not take comes back in Moved::left.
    Moved Move(int from, int to, std::int64_t bytes);

private:
    void Drain(std::int64_t bytes, std::string& into);

    int read_ = -1;
    int write_ = -1;
};

} // namespace kestrelite
