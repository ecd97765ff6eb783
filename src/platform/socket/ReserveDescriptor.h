#pragma once

namespace kestrelite {

/// One descriptor held back for the moment the process has no other: a listener that cannot accept because every
/// descriptor is taken gives it up, accepts the waiting connections and closes them at once, so their clients
/// learn straight away that they cannot be served (instead of hanging in the backlog) and the listener's notifier
/// has nothing left to fire for.
class ReserveDescriptor {
public:
    ReserveDescriptor() = default;
    ~ReserveDescriptor();
    ReserveDescriptor(const ReserveDescriptor&) = delete;
    ReserveDescriptor& operator=(const ReserveDescriptor&) = delete;

    /// Takes the reserve descriptor when it is not held yet; false when none could be had.
    bool Hold();
    /// Gives the reserve descriptor up (harmless when not held).
    void Release();
    /// Whether the reserve descriptor is held.
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace kestrelite
