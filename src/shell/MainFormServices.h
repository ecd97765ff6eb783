#pragma once

// The platform services the main object works over, made by whoever starts it: the program gives the native ones
// (see main.cpp), tests in-memory sockets, a fixture machine and, where no player is needed, no bus.

#include <QDBusConnection>

#include "platform/socket/SocketFactory.h"
#include "platform/sysinfo/SystemQuery.h"

namespace kestrelite {

struct MainFormServices {
    /// The proxy's sockets, and the clock of the main object's own timers. Must outlive the main object.
    SocketFactory& sockets;
    /// The session bus the media players are on; one that is not connected has no player.
    QDBusConnection bus;
    /// Where the system values come from. The worker thread asks it, one query at a time. Must outlive the main
    /// object.
    SystemQuery& system;
};

} // namespace kestrelite
