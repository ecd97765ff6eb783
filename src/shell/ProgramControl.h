#pragma once

// What the dialogs may ask of the main object: they read the settings, the counters and the quote list path,
// change them only through the operations below (each saves its file and tells whether that worked), start
// and stop listening, and ask for a refresh. The main object implements it; the dialogs never see more.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/WineChoices.h"
#include "profile/SentProfiles.h"

namespace kestrelite {

class ProgramControl {
public:
    virtual ~ProgramControl() = default;

    /// The folder of settings.pro, counter.pro and the quotes folder.
    virtual const std::filesystem::path& ProgramFolder() const = 0;
    /// The folder of the running executable, which the start-up entry runs: the program folder itself, unless
    /// the program is installed and keeps its files in the user's configuration folder.
    virtual const std::filesystem::path& ExecutableFolder() const = 0;
    virtual const Settings& CurrentSettings() const = 0;
    virtual const Counters& CurrentCounters() const = 0;
    /// The quote list file that %rq draws from.
    virtual const std::string& QuoteFilePath() const = 0;
    /// The user's Wine prefix and messenger executable (wine.ini); empty ones are found.
    virtual const WineChoices& CurrentWineChoices() const = 0;
    /// The ports whose connections are always the messenger's (messenger.ini), besides 5190 and the services that
    /// messenger servers announce.
    virtual const std::vector<std::uint16_t>& CurrentMessengerPorts() const = 0;

    /// Makes settings the program's settings and saves them to settings.pro. Returns false when the file
    /// could not be saved; the settings are in use all the same.
    virtual bool ChangeSettings(const Settings& settings) = 0;
    /// Makes choices the program's Wine choices, saves them to wine.ini and reads the messenger's version again.
    /// Returns false when the file could not be saved; the choices are in use all the same.
    virtual bool ChangeWineChoices(const WineChoices& choices) = 0;
    /// Makes ports the messenger ports for the connections from now on and saves them to messenger.ini. Returns
    /// false when the file could not be saved; the ports are in use all the same.
    virtual bool ChangeMessengerPorts(const std::vector<std::uint16_t>& ports) = 0;
    /// Adds a counter (see AddCounter of the counters file), saves counter.pro and reads it back. Returns
    /// false when the file could not be saved.
    virtual bool AddCounter(double target, std::int16_t daysOnly) = 0;
    /// Removes counter `index`, saves counter.pro and reads it back. Returns false when the file could not be
    /// saved.
    virtual bool RemoveCounter(std::int16_t index) = 0;
    /// %rq draws from the list `name` of the quotes folder from now on; nothing is saved.
    virtual void DrawQuotesFrom(const std::string& name) = 0;
    /// Makes the list `name` of the quotes folder the QuoteList setting and the list %rq draws from, and saves
    /// the settings. Returns false when settings.pro could not be saved.
    virtual bool ChooseQuoteList(const std::string& name) = 0;

    /// Starts listening on the port text, or moves the listener there from another port. Returns false with the
    /// reason in error when the text is not a port or the port cannot be listened on; a listener that was running
    /// then stays where it was.
    virtual bool StartListening(const std::string& portText, std::string& error) = 0;
    /// Stops listening and closes every connection.
    virtual void StopListening() = 0;
    /// 1 while the proxy listens, else 0.
    virtual std::int16_t Listening() const = 0;
    /// The port the proxy listens on now, or 0 when it does not listen.
    virtual std::uint16_t ListeningPort() const = 0;

    /// Reads the player's values and refreshes every profile that shows changing values.
    virtual void Refresh() = 0;
    /// Shows a message to the user.
    virtual void Notify(const std::string& text) = 0;

    /// What the program does now, one line each: where the proxy listens or why not; how many connections it
    /// relays and how many of them are the messenger's; when a profile was last sent; and, while there is no
    /// notification area, a last line that says so.
    virtual std::string StatusText() const = 0;
    /// The profile last sent on each open connection, oldest first, each with whether a re-send is waiting.
    virtual std::vector<SentProfile> LastSentProfiles() const = 0;
    /// The template as a capture would rewrite it now: the live values and counters, the decorations of the
    /// current settings, cut as it would be sent. Nothing is sent.
    virtual std::string PreviewProfile(const std::string& Template) const = 0;
    /// What a token ("%wt") shows now, without decorations.
    virtual std::string TokenValue(const std::string& token) const = 0;
};

} // namespace kestrelite
