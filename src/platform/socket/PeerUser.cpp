#include "platform/socket/PeerUser.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/Split.h"

namespace kestrelite {
namespace {

// "0100007F:1F90" for 127.0.0.1:8080: an address and a port as /proc/net/tcp writes them, the address as the
// number its network-order bytes make on this machine, the port in host order.
std::string ProcEnd(std::uint32_t address, std::uint16_t port) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(htonl(address)), static_cast<unsigned>(port));
    return text;
}

} // namespace

std::optional<LoopbackEnds> EndsOf(int fd) {
    sockaddr_in own{};
    sockaddr_in peer{};
    socklen_t ownSize = sizeof own;
    socklen_t peerSize = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 || own.sin_family != AF_INET ||
        peer.sin_family != AF_INET) {
        return std::nullopt;
    }
    return LoopbackEnds{ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port), ntohl(own.sin_addr.s_addr),
                        ntohs(own.sin_port)};
}

PeerUsers::~PeerUsers() {
    if (diag_ >= 0) {
        ::close(diag_);
    }
}

// Asks the kernel for the one TCP socket whose local end is the peer's and whose remote end is ours.
std::optional<std::uint32_t> PeerUsers::AskSocketDiagnostics(const LoopbackEnds& ends) {
    if (diag_ < 0) {
        diag_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (diag_ < 0) {
            return std::nullopt;
        }
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    // Each answer is matched to its question, so an answer left over from an earlier one is never taken.
    query.header.nlmsg_seq = ++sequence_;
    query.request.sdiag_family = AF_INET;
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0U;
    query.request.id.idiag_sport = htons(ends.peerPort);
    query.request.id.idiag_dport = htons(ends.ownPort);
    query.request.id.idiag_src[0] = htonl(ends.peerAddress);
    query.request.id.idiag_dst[0] = htonl(ends.ownAddress);
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<std::uint32_t> uid;
    if (::sendto(diag_, &query, sizeof query, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof query)) {
        alignas(nlmsghdr) char answer[1024];
        // The kernel answers within sendto, so the answer waits already: never block the event loop on it.
        const ssize_t size = ::recv(diag_, answer, sizeof answer, MSG_DONTWAIT);
        const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
        if (size >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(inet_diag_msg))) &&
            header->nlmsg_type == SOCK_DIAG_BY_FAMILY && header->nlmsg_seq == sequence_ &&
            header->nlmsg_len <= static_cast<std::uint32_t>(size) &&
            header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            uid = found->idiag_uid;
        }
    }
    return uid;
}

std::optional<std::uint32_t> PeerUsers::Of(const LoopbackEnds& ends) {
    if (const auto uid = AskSocketDiagnostics(ends)) {
        return uid;
    }
    std::ifstream file("/proc/net/tcp");
    std::ostringstream table;
    table << file.rdbuf();
    return PeerUidInProcNetTcp(table.str(), ends);
}

std::optional<std::uint32_t> PeerUidInProcNetTcp(std::string_view table, const LoopbackEnds& ends) {
    const std::string local = ProcEnd(ends.peerAddress, ends.peerPort);
    const std::string remote = ProcEnd(ends.ownAddress, ends.ownPort);
    for (const std::string_view line : Split(table, "\n")) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        std::istringstream fields{std::string(line)};
        std::string slot, localField, remoteField, state, queues, timer, retransmits;
        std::uint32_t uid = 0;
        if ((fields >> slot >> localField >> remoteField >> state >> queues >> timer >> retransmits >> uid) &&
            localField == local && remoteField == remote) {
            return uid;
        }
    }
    return std::nullopt;
}

} // namespace kestrelite
