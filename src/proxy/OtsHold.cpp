// Holding back what a client sends while the owner finishes one of its frames later: the client's bytes wait in
// its socket, in order, and the rest of the proxy flows on.

#include "proxy/Ots.h"

namespace kestrelite {

void Ots::HoldClient(std::int16_t Index) {
    if (Connection(Index) == 0) {
        return;
    }
    runs_[Index].clientHeld = true;
    // Paused, the socket keeps what comes in (up to its read limit) and announces nothing until resumed.
    lsock_[Index]->PauseReading();
}

void Ots::ReleaseClient(std::int16_t Index) {
    if (!Holds(Index) || !runs_[Index].clientHeld) {
        return;
    }
    runs_[Index].clientHeld = false;
    // A client the queue budget has paused reads again when the server's queue drains (ResumeReaders).
    if (budget_.Paused(SocketTag{Index, Side::Server}.Encode())) {
        return;
    }
    lsock_[Index]->ResumeReading();
}

} // namespace kestrelite
