#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/socket/HostLookup.h"

class QObject;

namespace kestrelite {

/// A HostLookup on Qt's host name lookup, which runs the system resolver on threads of its own, so the event loop
/// never waits for it; the answer comes through the event loop of context's thread, and not at all once context
/// is gone. Only IPv4 addresses are kept: the proxy speaks SOCKS4, and it checks where a destination leads on the
/// IPv4 addresses it can name.
class NativeHostLookup : public HostLookup {
public:
    NativeHostLookup(QObject& context, const std::string& name, std::function<void(HostAddresses)> done);
    NativeHostLookup(const NativeHostLookup&) = delete;
    NativeHostLookup& operator=(const NativeHostLookup&) = delete;

private:
    // Shared with the answer's callback, which finds it gone once the lookup is destroyed.
    std::shared_ptr<std::function<void(HostAddresses)>> done_;
};

} // namespace kestrelite
