#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket/NativeListener.h"
#include "platform/socket/NativeStream.h"
#include "platform/socket/Socket.h"

namespace kestrelite {

class NativeSocketFactory;

/// A Socket on non-blocking system TCP sockets, notified through the event loop of the thread that runs it.
/// Listens on 127.0.0.1 only (a NativeListener) and connects to IPv4 or IPv6 addresses given as text, or takes
/// over an accepted connection (a NativeStream); at most one of the two is open at a time.
class NativeSocket : public Socket {
public:
    explicit NativeSocket(NativeSocketFactory& factory);

    void SetHandler(SocketHandler* handler, std::int32_t tag) override;
    bool Listen(std::uint16_t port, std::string& error) override;
    std::uint16_t LocalPort() const override { return listener_.Port(); }
    bool Accept(std::int64_t requestId) override;
    void Connect(const std::string& host, std::uint16_t port) override;
    std::int64_t BytesWaiting() const override { return stream_.BytesWaiting(); }
    void GetDataInto(std::string& out, std::int64_t maxBytes) override { stream_.GetDataInto(out, maxBytes); }
    std::string PeekData(std::int64_t maxBytes) override { return stream_.PeekData(maxBytes); }
    bool MoveDataInSystem(Socket& to, std::int64_t maxBytes) override;
    bool SendData(std::string_view data) override { return stream_.SendData(data); }
    bool QueueData(std::string_view data) override { return stream_.QueueData(data); }
    std::int64_t BytesQueued() const override { return stream_.BytesQueued(); }
    void NotifyWhenDrained(std::int64_t mark) override { stream_.NotifyWhenDrained(mark); }
    void PauseReading() override { stream_.PauseReading(); }
    void ResumeReading() override { stream_.ResumeReading(); }
    bool ReadingPaused() const override { return stream_.ReadingPaused(); }
    void Close() override;
    SocketState State() const override { return listener_.Listening() ? SocketState::Listening : stream_.State(); }
    std::uint16_t RemotePort() const override { return stream_.RemotePort(); }
    std::string RemoteHostIP() const override { return stream_.RemoteHostIP(); }

    /// The bytes this socket holds in memory: received and moved out of the system, plus queued for sending.
    std::int64_t HeldBytes() const { return stream_.HeldBytes(); }

private:
    NativeListener listener_;
    NativeStream stream_;
};

} // namespace kestrelite
