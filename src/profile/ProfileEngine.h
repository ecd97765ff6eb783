#pragma once

// The profile engine: captures the profile that the messenger client sends on each connection, sends a
// rewritten copy instead, and builds the re-sends of a refresh. One engine lives for the whole run and is
// used on the user-interface thread only; the worker thread reads Uses().

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/Bytes.h"
#include "core/LiveValues.h"
#include "core/Settings.h"
#include "profile/PlayerReader.h"
#include "profile/ProfileTable.h"

namespace kestrelite {

/// What the engine reads and calls; the referenced objects outlive the engine and may change between calls.
struct ProfileContext {
    const Settings& settings;
    const Counters& counters;
    const std::string& quoteFilePath;    // the selected quote list's full path
    LiveValues& values;                  // read by builds; the capture stores the quote and player values
    PlayerReader& player;                // the media player probe
    std::function<std::string()> uptime; // the system's uptime text (%up)
    std::function<void(double)> pause;   // waits that many seconds while other events run
    std::function<double()> now;         // the local automation date now; empty: the system clock
};

/// One set-user-info request to send to a connection's server.
struct ProfileResend {
    std::int16_t SockIndex = 0;
    Bytes request;                // a SNAC body without FLAP header, for AIMToServer
    std::uint64_t Connection = 0; // the connection that captured the profile: only it may receive the request

    bool operator==(const ProfileResend&) const = default;
};

class ProfileEngine {
public:
    explicit ProfileEngine(ProfileContext context);

    /// Handler of the proxy's AIMOut event: when data (a whole FLAP frame from the client on slot Index, whose
    /// connection the proxy knows as Connection) is a set-user-info request carrying a profile, replaces it by
    /// the rewritten request (a SNAC body without FLAP header). Any other frame, or a capture that fails,
    /// leaves data as it came. The caller then sends data with AIMToServer while the connection lasts.
    void HandleAIMOut(std::int16_t Index, std::uint64_t Connection, Bytes& data);

    /// Handler of the proxy's ConnectionClosed event: frees the slot of connection Index.
    void HandleConnectionClosed(std::int16_t Index);

    /// Stores the frame's profile as the template of slot Index, with Connection as the connection it came
    /// on, gathers the values it needs (this may pause) and returns the rewritten request followed by the
    /// frame's other TLVs. Returns the frame unchanged, touching no slot, when ReadSetInfo finds no profile to
    /// take. May throw on failure.
    Bytes CaptureProfile(std::int16_t Index, std::uint64_t Connection, const Bytes& frame);

    /// For every slot with Resend set (positions 0 to the last), its SockIndex, the request carrying its
    /// template built anew (TLVs 1 and 2 only) and the connection that captured it. The upd timer sends each
    /// with AIMToServer while that connection lasts.
    std::vector<ProfileResend> BuildResends() const;

    /// BuildProfile of a template with the current settings, live values, counters and clock.
    std::string BuildProfile(std::string_view Template) const;

    /// A quote drawn from the selected list with the engine's generator, seeded once.
    std::string RandomQuote();

    ProfileTable& Table() { return table_; }
    const ProfileTable& Table() const { return table_; }

    /// The program-wide Uses... flags; safe to read from any thread.
    const UsesFlags& Uses() const { return table_.Uses(); }

private:
    void ReadPlayerValues();

    ProfileContext context_;
    ProfileTable table_;
    std::mt19937 generator_;
};

} // namespace kestrelite
