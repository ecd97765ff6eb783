#pragma once

// The hidden main object: the centre of the program. It owns the proxy, the profile engine, the timers, the
// worker, the player driver of the desktop it is given, the window hooks and the tray icon, and wires them
// together over the platform services it is handed. It has no window of its own; the dialogs reach it through
// ProgramControl.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "core/LiveValues.h"
#include "core/LoadProblem.h"
#include "core/Settings.h"
#include "hooks/WindowHooks.h"
#include "platform/mpris/MprisDriver.h"
#include "platform/socket/SocketTimer.h"
#include "platform/window/Desktop.h"
#include "platform/wine/WineDriver.h"
#include "platform/wine/WineLaunch.h"
#include "platform/worker/Worker.h"
#include "profile/ProfileEngine.h"
#include "profile/SentProfiles.h"
#include "proxy/Ots.h"
#include "proxy/OtsOwner.h"
#include "shell/MainFormServices.h"
#include "shell/ProgramControl.h"
#include "shell/QuoteWatch.h"
#include "shell/TrayIcon.h"
#include "shell/settings/MessengerPortsFile.h"

namespace kestrelite {

class MainForm : public QObject, public ProgramControl, public OtsOwner, public WorkerTarget, public HookActions {
    Q_OBJECT
public:
    static constexpr int IconrInterval = 10000;
    static constexpr int WinInterval = 4000;
    static constexpr int StatusDelay = 500;
    static constexpr int RescanEvery = 7;
    /// The names under which the worker runs SetVars and UpdateProfile (see InvokeOnWorker).
    static constexpr const char* SetVarsMethod = "SetVars";
    static constexpr const char* UpdateProfileMethod = "UpdateProfile";

    /// programFolder is the folder of settings.pro, counter.pro and the quotes folder, and also that of the
    /// executable. The desktop, which the player driver and the window hooks work over, must outlive the main
    /// object, and so must the services' socket factory and system query.
    MainForm(Desktop& desktop, MainFormServices services, std::filesystem::path programFolder,
             QObject* parent = nullptr);
    /// An installed program: its files in programFolder, the executable in executableFolder.
    MainForm(Desktop& desktop, MainFormServices services, std::filesystem::path programFolder,
             std::filesystem::path executableFolder, QObject* parent = nullptr);
    ~MainForm() override;

    /// Reads settings.pro, counter.pro, wine.ini and messenger.ini, sets the quote list path from the settings and
    /// reads that list (its later changes are read on the worker, see FollowQuoteList): the first step of Start.
    /// Returns why settings.pro could not be read (see LoadSettings), or nothing; a wine.ini that cannot be read is
    /// logged and leaves the Wine choices empty, a messenger.ini that cannot be read is logged and leaves the
    /// messenger ports at their default.
    std::optional<LoadProblem> ReadProgramFiles();

    /// The start-up sequence: settings, counters, the quote list path, the system values on the worker,
    /// listening on Port, the player and new-window hooks, the tray icon. A listener that cannot start, and a
    /// settings.pro that is there but cannot be read, are reported through Notice and Listening stays 0.
    void Start();

    /// How Start runs the Wine helper after the player driver, to keep the messenger's windows in the desktop:
    /// the `wine` program (a name looked up in searchPath, a PATH value, or a path) in the prefix that
    /// FindWinePrefix gives for the user's choice (see ChooseWineLaunch), while the messenger runs there (see
    /// MessengerHelperChoice). Without a prefix or `wine` no helper runs, and each icon tick looks for a prefix
    /// again; a program built without the helper says so when Wine and a prefix are there. The times are the
    /// driver's. Not called: no helper runs.
    void UseWine(std::string wineProgram, std::string searchPath, WineDriverTimes times = {});

    /// The shut-down sequence: stops the worker and the Wine helper, removes the icon and ends the event loop.
    /// Nothing is saved.
    void Shutdown();

    // ProgramControl: what the dialogs may ask.
    const std::filesystem::path& ProgramFolder() const override { return programFolder_; }
    const std::filesystem::path& ExecutableFolder() const override { return executableFolder_; }
    const Settings& CurrentSettings() const override { return settings_; }
    const Counters& CurrentCounters() const override { return counters_; }
    const std::string& QuoteFilePath() const override { return quoteFilePath_; }
    const WineChoices& CurrentWineChoices() const override { return wineChoices_; }
    const std::vector<std::uint16_t>& CurrentMessengerPorts() const override { return messengerPorts_; }
    bool ChangeSettings(const Settings& settings) override;
    /// Also emits WinePrefixChanged when the prefix choice changed. The version is read away from this thread.
    bool ChangeWineChoices(const WineChoices& choices) override;
    bool ChangeMessengerPorts(const std::vector<std::uint16_t>& ports) override;
    bool AddCounter(double target, std::int16_t daysOnly) override;
    bool RemoveCounter(std::int16_t index) override;
    void DrawQuotesFrom(const std::string& name) override;
    bool ChooseQuoteList(const std::string& name) override;
    /// Starts listening on the port text (the options dialog's Start and Apply), or moves the listener there when
    /// it listens on another port; open connections stay. Returns false with the reason in error when the text is
    /// not a port or the port cannot be listened on: a listener that was running then goes on where it was, and
    /// otherwise Listening is 0.
    bool StartListening(const std::string& portText, std::string& error) override;
    /// Stops listening and closes every connection (the options dialog's Stop); Listening becomes 0.
    void StopListening() override;
    /// 1 while the proxy listens (the options dialog's Start/Stop caption follows it).
    std::int16_t Listening() const override { return listening_; }
    /// The port of the listener while Listening is 1, else 0 (the options dialog shows it).
    std::uint16_t ListeningPort() const override { return listening_ == 1 ? ots_.ListeningPort() : 0; }
    /// Reads the player's values as a capture does, then runs update (the options dialog's Apply); with a player
    /// to read, update runs once its song details are in.
    void Refresh() override;
    /// Emits Notice.
    void Notify(const std::string& text) override;
    /// A re-send waits while the profile's capture waits for the player, or while a refresh that re-sends it
    /// waits for the worker.
    std::vector<SentProfile> LastSentProfiles() const override;
    std::string StatusText() const override;
    std::string PreviewProfile(const std::string& Template) const override;
    std::string TokenValue(const std::string& token) const override;

    /// Reads the player's title and status once, then refreshes with them (see PlayerChanged).
    void update() override;
    /// Takes the player's title, status and a new quote, then has the worker run UpdateProfile, which ends in the
    /// re-send of every profile that shows changing values. While the worker is busy the win timer retries.
    /// When the title changed, the song's length or tags are read first and the rest follows once they are in
    /// (ValuesReady stays 0 meanwhile).
    void PlayerChanged(PlayerReading player) override;
    /// On the worker: re-reads memory and processor speed as profiles need, then has the user-interface thread
    /// send the re-sends.
    void UpdateProfile(int argument);
    /// On the worker: gathers every system value once.
    void SetVars(int argument);

    // OtsOwner: the relay.
    void AIMIn(std::int16_t Index, Bytes& data) override;
    void AIMOut(std::int16_t Index, Bytes& data) override;
    bool RelaysRawBytesUnchanged() const override { return true; }
    void DataIn(std::int16_t Index, std::uint16_t port, Bytes& data) override;
    void DataOut(std::int16_t Index, std::uint16_t port, Bytes& data) override;
    /// Logs the connection as the messenger's, with why.
    void MessengerConnection(std::int16_t Index, MessengerReason why) override;
    void SocketEvent(std::int16_t Index, std::string& Description) override;
    void ConnectionClosed(std::int16_t Index) override;

    // WorkerTarget: SetVarsMethod and UpdateProfileMethod.
    bool InvokeOnWorker(const std::string& name, int argument) override;

    // HookActions.
    void PlayerClosing() override;
    void CloseEditor(WindowHandle button) override;
    void ShowProfileMenu(WindowHandle button) override;

    /// The live values, for reading.
    const LiveValues& Values() const { return values_; }
    /// 0 while update gathers values; 1 once they are there (or the player closed) and the win timer may re-send.
    std::int16_t ValuesReady() const { return valuesReady_; }

signals:
    /// A message for the user: shown beside the tray icon when there is one, and on standard error.
    void Notice(const QString& text);
    /// The options dialog is asked for ("Options" in either menu).
    void OptionsRequested();
    /// The profile window is asked for ("Profile" in the icon's menu).
    void ProfileRequested();
    /// A profile went to a server, or a connection that had sent one ended: LastSentProfiles changed.
    void ProfilesChanged();
    /// The proxy started or stopped listening: StatusText changed.
    void StatusChanged();
    /// The quote editor is asked for.
    void QuoteEditorRequested();
    /// The special characters window is asked for.
    void SpecialCharactersRequested();
    /// The HTML editor of a wizard button is asked for ("Edit html").
    void EditorRequested(WindowHandle button);
    /// A wizard button went away: its HTML editor closes.
    void EditorClosing(WindowHandle button);
    /// The user chose another Wine prefix (or went back to the automatic one): CurrentWineChoices().Prefix.
    void WinePrefixChanged();

private:
    // The main object's own tests look at its worker, timers and proxy.
    friend struct MainFormProbe;

    /// The player as update reads it: its window, title and status.
    PlayerReading ReadPlayer();
    /// The end of update: a new quote, then UpdateProfile on the worker or the win timer.
    void FinishUpdate();
    /// Shows the status of the player as the refresh read it, then runs UpdateProfile on the worker; false, doing
    /// neither, while the worker is busy with it.
    bool StartUpdateProfile();
    /// Sends the re-sends of a refresh: on this thread, where the proxy lives.
    void SendResends();
    /// Runs work on the worker behind what it has to do, then then on this thread while this object lives.
    void RunOffThread(std::function<void()> work, std::function<void()> then);
    /// Reads the quote list at QuoteFilePath and watches it from now on.
    void FollowQuoteList();
    /// Has the worker read the quote list again: it changed.
    void ReloadQuotes();
    /// Sends the request of a capture that waited, if its connection still lasts, and lets the client's next
    /// frames follow.
    void SendCaptured(std::int16_t Index, std::uint64_t connection, Bytes& request);
    /// Keeps what request (on its way to the server of connection Index) carries, for LastSentProfiles.
    void RecordSent(std::int16_t Index, const Bytes& request, SendKind kind);
    /// Listens on the port text, as StartListening does, without logging a failure (Start gives a notice).
    bool Listen(const std::string& portText, std::string& error);
    /// Logs whether the file was saved; returns saved.
    bool Saved(bool saved, const char* file) const;
    /// Shows the tray icon with its tip, or says on standard error that there is no notification area (once,
    /// until there is one); returns whether the icon is shown.
    bool ShowTrayIcon();
    /// StatusText without its line about the notification area: where the proxy listens or why not, the
    /// connections relayed, when a profile was last sent.
    std::string ActivityText() const;
    /// The tray tip: the program's title, then ActivityText.
    QString TrayTip() const;
    void SetListenState(const std::string& line);
    void OnIconrTick();
    void OnWinTick();
    /// Shows the new status in the tip and tells the windows, once after profiles were sent.
    void OnStatusTick();
    void Rescan();
    void StartWine();
    /// At each icon tick: the driver looks for the messenger, or, without one, a prefix that appeared is used.
    void LookAtWine();
    void RestartWine();

    std::filesystem::path programFolder_;
    std::filesystem::path executableFolder_;
    Settings settings_;
    Counters counters_{CounterEntry{}};
    std::string quoteFilePath_;
    // Changed on this thread only; the worker reads it under the lock when it gathers the values.
    WineChoices wineChoices_;
    mutable std::mutex wineChoicesMutex_;
    std::vector<std::uint16_t> messengerPorts_ = DefaultMessengerPorts;
    std::string listenState_;
    // Whether the last look found no notification area (said once on standard error until one comes).
    bool noTray_ = false;
    LiveValues values_;
    // The decimal separator of the user's number format, taken once: the worker writes the values with it.
    const std::string decimalSeparator_;
    std::atomic<std::int16_t> listening_{0};
    std::atomic<std::int16_t> valuesReady_{0};
    std::int16_t rescanTicks_ = 0;
    WindowHandle clickedButton_ = 0;
    WindowHandle playerWindow_ = 0; // the player last found, to log a new one

    SocketFactory& sockets_;
    // Where the system values are read; only the worker asks.
    SystemQuery& system_;
    Ots ots_;
    Desktop& desktop_;
    MprisDriver mpris_;
    std::unique_ptr<PlayerReader> player_;
    ProfileEngine profiles_;
    SentProfiles sent_;
    std::optional<std::chrono::system_clock::time_point> lastSent_;
    WindowHooks hooks_;
    TrayIcon tray_;
    std::string wineProgram_;
    std::string wineSearchPath_;
    WineDriverTimes wineTimes_;
    bool started_ = false;
    std::optional<WineAbsence> wineAbsence_; // why no driver runs, once said
    // Made by Start when the helper can run; after the hooks, so it goes first, and its mirrored windows stay.
    std::unique_ptr<WineDriver> wine_;
    // Always on: adds the tray icon again, so it appears once a tray host comes up after the program started;
    // every RescanEvery-th tick also re-finds the watched windows and refreshes the profiles. Like win_, it runs on
    // the socket factory's clock, which tests move.
    std::unique_ptr<SocketTimer> iconr_;
    // On only while a refresh waits for the worker: retries UpdateProfile until the worker is free.
    std::unique_ptr<SocketTimer> win_;
    // On only after a profile was sent: the tip shows the new status StatusDelay later, once for many sends.
    std::unique_ptr<SocketTimer> status_;
    // The player as the last refresh read it; a retry shows its status. No window once the player closed.
    PlayerReading refreshPlayer_;
    // Tells when the quote list changed, so that it is read again (on the worker) only then.
    QuoteWatch quoteWatch_;
    // The second thread: runs SetVars at start-up and UpdateProfile at each refresh, and the reads of music files'
    // tags, the quote list and the messenger's version one after another, so slow system queries and file reads
    // never hold up the relay. Last, so its thread ends before anything it may touch goes; going, it waits for the
    // work under way.
    Worker FormThread;
};

} // namespace kestrelite
