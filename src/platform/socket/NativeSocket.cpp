/*
 * Forwards each Socket call to one of its two parts, the listener or the stream. Every call that
 * opens something first closes both parts, so at most one of them holds a descriptor.
 */
#include "platform/socket/NativeSocket.h"

namespace kestrelite {

NativeSocket::NativeSocket(NativeSocketFactory& factory) : listener_(factory), stream_(factory) {}

void NativeSocket::SetHandler(SocketHandler* handler, std::int32_t tag) {
    listener_.SetHandler(handler, tag);
    stream_.SetHandler(handler, tag);
}

bool NativeSocket::Listen(std::uint16_t port, std::string& error) {
    Close();
    return listener_.Listen(port, error);
}

bool NativeSocket::Accept(std::int64_t requestId) {
    Close();
    return stream_.Accept(requestId);
}

void NativeSocket::Connect(const std::string& host, std::uint16_t port) {
    Close();
    stream_.Connect(host, port);
}

void NativeSocket::Close() {
    listener_.Close();
    stream_.Close();
}

// Returns false without moving anything unless the target is another NativeSocket; otherwise the
// stream decides.
bool NativeSocket::MoveDataInSystem(Socket& to, std::int64_t maxBytes) {
    auto* native = dynamic_cast<NativeSocket*>(&to);
    return native != nullptr && native != this && stream_.MoveInSystemTo(native->stream_, maxBytes);
}

} // namespace kestrelite
