#pragma once

#include <memory>

#include "platform/socket/MemoryEndpoint.h"
#include "platform/socket/Socket.h"

namespace kestrelite {

class MemorySocketFactory;

/// A Socket that exchanges bytes with a test through its MemoryEndpoint; no system socket is involved. Work that
/// a real socket does through the event loop is posted to the factory (MemorySocketFactory::RunPosted).
class MemorySocket : public Socket {
public:
    MemorySocket(MemorySocketFactory& factory, std::shared_ptr<MemoryEndpoint> endpoint);
    ~MemorySocket() override;
    MemorySocket(const MemorySocket&) = delete;
    MemorySocket& operator=(const MemorySocket&) = delete;

    void SetHandler(SocketHandler* handler, std::int32_t tag) override;
    bool Listen(std::uint16_t port, std::string& error) override;
    std::uint16_t LocalPort() const override;
    bool Accept(std::int64_t requestId) override;
    void Connect(const std::string& host, std::uint16_t port) override;
    std::int64_t BytesWaiting() const override;
    void GetDataInto(std::string& out, std::int64_t maxBytes) override;
    std::string PeekData(std::int64_t maxBytes) override;
    bool SendData(std::string_view data) override;
    bool QueueData(std::string_view data) override;
    std::int64_t BytesQueued() const override;
    void NotifyWhenDrained(std::int64_t mark) override;
    void PauseReading() override;
    void ResumeReading() override;
    bool ReadingPaused() const override;
    void Close() override;
    SocketState State() const override;
    std::uint16_t RemotePort() const override;
    std::string RemoteHostIP() const override;

private:
    MemorySocketFactory& factory_;
    std::shared_ptr<MemoryEndpoint> endpoint_;
};

} // namespace kestrelite
