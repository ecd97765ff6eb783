#include "platform/socket/MemorySocketFactory.h"

#include "platform/socket/MemorySocket.h"

namespace kestrelite {

std::unique_ptr<Socket> MemorySocketFactory::CreateSocket() {
    auto endpoint = std::make_shared<MemoryEndpoint>(*this);
    endpoints_.push_back(endpoint);
    return std::make_unique<MemorySocket>(*this, std::move(endpoint));
}

MemoryEndpoint* MemorySocketFactory::LiveEndpoint(std::int32_t tag) const {
    for (const auto& endpoint : endpoints_) {
        if (endpoint->Alive() && endpoint->tag == tag) {
            return endpoint.get();
        }
    }
    return nullptr;
}

MemoryEndpoint* MemorySocketFactory::Request(MemoryEndpoint& listener, std::uint16_t remotePort) {
    if (!listener.Alive() || listener.state != SocketState::Listening || listener.handler == nullptr) {
        return nullptr;
    }
    const std::int64_t id = ++nextRequestId_;
    requests_.emplace(id, remotePort);
    accepted_ = nullptr;
    listener.handler->OnConnectionRequest(listener.tag, id);
    requests_.erase(id);
    return accepted_;
}

void MemorySocketFactory::RunPosted() {
    while (!posted_.empty()) {
        std::vector<std::function<void()>> batch;
        batch.swap(posted_);
        for (auto& work : batch) {
            work();
        }
    }
}

bool MemorySocketFactory::TakeRequest(std::int64_t requestId, std::uint16_t& remotePort) {
    const auto found = requests_.find(requestId);
    if (found == requests_.end()) {
        return false;
    }
    remotePort = found->second;
    requests_.erase(found);
    return true;
}

} // namespace kestrelite
