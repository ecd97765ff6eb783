#pragma once

// The platform services that the program gives its main object (see main.cpp): native sockets, the session bus
// and the machine's own system files. For the tests that run the main object end to end.

#include <QDBusConnection>

#include "platform/socket/NativeSocketFactory.h"
#include "platform/sysinfo/ProcSystemQuery.h"
#include "shell/MainFormServices.h"

namespace kestrelite::test {

/// Keep it beside the main object, declared before it, so it outlives it.
class NativeServices {
public:
    MainFormServices Services() { return {sockets_, QDBusConnection::sessionBus(), system_}; }

private:
    NativeSocketFactory sockets_;
    ProcSystemQuery system_;
};

} // namespace kestrelite::test
