// Holding back what a client sends while the owner finishes one of its frames later: the client's bytes wait in
// its socket, in order, and the rest of the proxy flows on.

#include "proxy/Ots.h"

namespace kestrelite {

void Ots::HoldClient(std::int16_t Index) {
    if (Connection(Index) == 0) {
        return;
    }
    slots_[Index].run.clientHeld = true;
    // Paused, the socket keeps what comes in (up to its read limit) and announces nothing until resumed.
    slots_[Index].client->PauseReading();
}

void Ots::ReleaseClient(std::int16_t Index) {
    if (!Holds(Index) || !slots_[Index].run.clientHeld) {
        return;
    }
    slots_[Index].run.clientHeld = false;
    // A client the queue budget has paused reads again when the server's queue drains (ResumeReaders).
    if (budget_.Paused(SocketTag{Index, Side::Server}.Encode())) {
        return;
    }
    slots_[Index].client->ResumeReading();
}

} // namespace kestrelite
