#pragma once

// The profile engine: captures the profile that the messenger client sends on each connection, sends a
// rewritten copy instead, and builds the re-sends of a refresh. One engine lives for the whole run and is
// used on the user-interface thread only; the worker thread reads Uses() and reloads Quotes(). Nothing in it
// waits: what needs the player a moment later, or a file read, goes on from the context's later and offThread;
// quotes are drawn from the list that Quotes() holds.

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/Bytes.h"
#include "core/LiveValues.h"
#include "core/Settings.h"
#include "profile/PlayerReader.h"
#include "profile/ProfileTable.h"
#include "profile/QuoteCache.h"
#include "profile/SetInfoRequest.h"

namespace kestrelite {

/// What the engine reads and calls; the referenced objects outlive the engine and may change between calls.
struct ProfileContext {
    const Settings& settings;
    const Counters& counters;
    LiveValues& values;                  // read by builds; the capture stores the quote and player values
    PlayerReader& player;                // the media player probe
    std::function<std::string()> uptime; // the system's uptime text (%up)
    /// Runs then on this thread after that many seconds, while other events run; never before it returns.
    std::function<void(double seconds, std::function<void()> then)> later;
    /// Runs work on another thread, then then on this thread; never then before it returns. work touches only
    /// the player's ReadSongTags and the values it reads into.
    std::function<void(std::function<void()> work, std::function<void()> then)> offThread;
    /// Takes the request of a capture that finished after HandleAIMOut returned (see there).
    std::function<void(std::int16_t Index, std::uint64_t Connection, Bytes& request)> sendLater;
    std::function<double()> now; // the local automation date now; empty: the system clock
};

/// One set-user-info request to send to a connection's server.
struct ProfileResend {
    std::int16_t SockIndex = 0;
    Bytes request;                // a SNAC body without FLAP header, for AIMToServer
    std::uint64_t Connection = 0; // the connection that captured the profile: only it may receive the request

    bool operator==(const ProfileResend&) const = default;
};

/// What became of a client's frame in HandleAIMOut.
enum class FrameOutcome {
    AsItCame,  // not a profile to capture, or a capture that failed: it goes on unchanged, now
    Rewritten, // a captured profile, rewritten: it goes on now
    Waiting,   // a captured profile waiting for the player: the context's sendLater gets it
};

class ProfileEngine {
public:
    /// The seconds a capture or refresh waits for the song file's tags before it goes on with the player's own.
    static constexpr double TagReadBound = 2.0;

    explicit ProfileEngine(ProfileContext context);

    /// Handler of the proxy's AIMOut event: when data (a whole FLAP frame from the client on slot Index, whose
    /// connection the proxy knows as Connection) is a set-user-info request carrying a profile, captures it.
    /// Returns Rewritten when data is now the rewritten request (a SNAC body without FLAP header), AsItCame for
    /// any other frame or a capture that fails; either goes on now. Returns Waiting when the capture waits for the
    /// player's song length or tags: then, once they are in and after this call returned, the context's sendLater gets
    /// the rewritten request (or the frame as it came, when reading them failed) exactly once, unless the connection
    /// ended meanwhile (HandleConnectionClosed), when nothing is sent; the caller keeps the connection's later client
    /// frames back until then.
    FrameOutcome HandleAIMOut(std::int16_t Index, std::uint64_t Connection, Bytes& data);

    /// Handler of the proxy's ConnectionClosed event: frees the slot of connection Index.
    void HandleConnectionClosed(std::int16_t Index);

    /// The first part of a capture: stores the frame's profile as the template of slot Index, with Connection
    /// as the connection it came on, and draws a quote. Returns the profile and the frame's other TLVs, or
    /// nullopt, touching no slot, when ReadSetInfo finds no profile to take. May throw on failure.
    std::optional<SetInfoContent> TakeProfile(std::int16_t Index, std::uint64_t Connection, const Bytes& frame);

    /// The request that replaces a captured frame: BuildSetInfo of the profile built now, followed by the
    /// frame's other TLVs. May throw on failure.
    Bytes RewrittenRequest(const SetInfoContent& content) const;

    /// Reads the player's values as a capture does, when a player window exists and some profile shows the
    /// player: its status and title at once, then its song details (see ReadSongDetails). Returns false, having
    /// read nothing, when there is nothing to read; true when done will run once the details are in.
    bool ReadPlayerValues(std::function<void(bool read)> done);

    /// Reads the song's length from the player's window 0.3 s from now (the player needs a moment after a song
    /// change), or with ReadID3 on the playing file's tags on another thread; then runs done on this thread,
    /// never before this call returns. read is false when reading failed, which leaves the values as they were.
    /// A tag read that takes longer than TagReadBound is not waited for: the player's own tags stand, and what
    /// the read finds later is dropped.
    void ReadSongDetails(WindowHandle window, std::function<void(bool read)> done);

    /// For every slot with Resend set and no captured request waiting (positions 0 to the last), its SockIndex, the
    /// request carrying its template built anew (TLVs 1 and 2 only) and the connection that captured it. The refresh
    /// sends each with AIMToServer while that connection lasts.
    std::vector<ProfileResend> BuildResends() const;

    /// BuildProfile of a template with the current settings, live values, counters and clock.
    std::string BuildProfile(std::string_view Template) const;
    /// The same with other settings (another choice of decorations).
    std::string BuildProfile(std::string_view Template, const Settings& settings) const;

    /// A quote drawn from the list that Quotes() holds with the engine's generator, seeded once.
    std::string RandomQuote();

    /// The selected quote list as the engine draws from it; its owner loads the chosen list and reloads it whenever
    /// it may have changed.
    QuoteCache& Quotes() { return quotes_; }

    ProfileTable& Table() { return table_; }
    const ProfileTable& Table() const { return table_; }

    /// The program-wide Uses... flags; safe to read from any thread.
    const UsesFlags& Uses() const { return table_.Uses(); }

private:
    /// The ReadID3 half of ReadSongDetails.
    void ReadSongTags(std::function<void(bool read)> done);
    /// Sets the player's own tags as the song's and runs done.
    void TakePlayerSongTags(const std::function<void(bool read)>& done);

    ProfileContext context_;
    // Tag reads that passed TagReadBound and have not come back: while there is one, the worker is stuck.
    int overdueTagReads_ = 0;
    ProfileTable table_;
    QuoteCache quotes_;
    std::mt19937 generator_;
};

} // namespace kestrelite
