#pragma once

// The profile last sent on each connection, kept for the user to see what the others see.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrelite {

/// How a profile reached the server: rewritten from the client's captured request, or sent again on a refresh.
enum class SendKind { Capture, Resend };

/// The profile last sent on one connection.
struct SentProfile {
    std::int16_t Index = 0;       // the proxy's connection number
    std::uint64_t Connection = 0; // the proxy's id of the connection
    std::string Server;           // where it went: "host:port"
    std::string Why;              // why the connection is the messenger's, in words for the user
    std::string Template;         // the profile as the client sent it, tokens and all
    std::string Text;             // the profile as it reached the server
    SendKind Kind = SendKind::Capture;
    std::chrono::system_clock::time_point When{};
    bool ResendWaiting = false; // a re-send is on its way (filled in by whoever asks)

    bool operator==(const SentProfile&) const = default;
};

/// The profiles last sent, one per open connection, in the order their connections first sent one.
class SentProfiles {
public:
    /// Keeps sent as the connection's last profile, in the place of the connection's earlier one; a record of an
    /// earlier connection on the same number goes.
    void Record(SentProfile sent);
    /// The connection on number Index ended: its record goes. Returns whether there was one.
    bool Forget(std::int16_t Index);
    const std::vector<SentProfile>& All() const { return sent_; }

private:
    std::vector<SentProfile> sent_;
};

} // namespace kestrelite
