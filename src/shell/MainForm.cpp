/*
 * Ties the tray icon, the proxy (ots_), the profile machinery, the music player and the program's
 * files together on the user-interface thread, with FormThread's worker doing the slower reads.
 * Start loads the files, reads fixed values on the worker, listens, then scans for the player and
 * keeps the icon timer running. A refresh goes through update, PlayerChanged, an optional wait for
 * song details, FinishUpdate and StartUpdateProfile; UpdateProfile then reads the values on the
 * worker and queues SendResends back to this thread. Client frames pass through AIMOut, where a
 * captured profile is sent rewritten, either at once or after SendCaptured, and every profile that
 * goes out is recorded for the status window. Three timers share the work: iconr_ for the periodic
 * icon, Wine and player checks, win_ for retrying a refresh, and status_ for a delayed status
 * refresh.
 */
#include "shell/MainForm.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <utility>

#include <QCoreApplication>
#include <QLocale>

#include "core/ProgramTitle.h"
#include "hooks/DesktopPlayer.h"
#include "core/Numbers.h"
#include "shell/Logging.h"
#include "shell/settings/CounterFile.h"
#include "shell/settings/SettingsFile.h"
#include "shell/settings/WineFile.h"
#include "profile/SetInfoRequest.h"
#include "sources/MessengerVersion.h"
#include "sources/PlayerProbe.h"
#include "sources/SystemInfo.h"
#include "sources/UptimeText.h"

namespace kestrelite {
namespace {

// The profile that connection `connection` on number Index captured, or nullptr.
const ProfileSlot* CapturedOn(const ProfileTable& table, std::int16_t Index, std::uint64_t connection) {
    // Position 0 is skipped. The connection number tells the slot's current connection apart from
    // an earlier one that used the same Index.
    for (std::int16_t position = 1; position < table.Count(); ++position) {
        const ProfileSlot& slot = table.Slot(position);
        if (slot.SockIndex == Index && slot.Connection == connection) {
            return &slot;
        }
    }
    return nullptr;
}

} // namespace

// Delegates with the program folder also used as the executable folder.
MainForm::MainForm(Desktop& desktop, MainFormServices services, std::filesystem::path programFolder, QObject* parent)
    : MainForm(desktop, std::move(services), programFolder, programFolder, parent) {}

// profiles_ receives its callbacks here: a delay on a Qt single-shot timer, work posted to
// FormThread with its continuation back on this thread, and SendCaptured for a capture that had to
// wait.
MainForm::MainForm(Desktop& desktop, MainFormServices services, std::filesystem::path programFolder,
                   std::filesystem::path executableFolder, QObject* parent)
    : QObject(parent), programFolder_(std::move(programFolder)), executableFolder_(std::move(executableFolder)),
      decimalSeparator_(QLocale().decimalPoint().toStdString()), sockets_(services.sockets), system_(services.system),
      ots_(sockets_, *this), desktop_(desktop), mpris_(desktop_, services.bus),
      player_(std::make_unique<DesktopPlayer>(desktop_, [this] { return mpris_.CurrentTags(); })),
      profiles_(ProfileContext{settings_,
                               counters_,
                               values_,
                               *player_,
                               [] { return UptimeText(); },
                               [this](double seconds, std::function<void()> then) {
                                   // QTimer measures on the monotonic clock: a change of the wall clock neither
                                   // shortens nor lengthens the wait.
                                   QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, this,
                                                      std::move(then));
                               },
                               [this](std::function<void()> work, std::function<void()> then) {
                                   // The work runs on FormThread, and its continuation runs back
                                   // on this object's thread.
                                   RunOffThread(std::move(work), std::move(then));
                               },
                               [this](std::int16_t Index, std::uint64_t connection, Bytes& request) {
                                   // The connection number travels with the request, so
                                   // SendCaptured can drop it if the slot has changed hands in the
                                   // meantime.
                                   SendCaptured(Index, connection, request);
                               },
                               {}}),
      hooks_(desktop_, profiles_.Uses(), values_, *this), tray_(services.bus),
      iconr_(sockets_.CreateTimer([this] { OnIconrTick(); })), win_(sockets_.CreateTimer([this] { OnWinTick(); })),
      status_(sockets_.CreateTimer([this] { OnStatusTick(); })) {
    // A change to the followed quote file reloads the list on the worker.
    connect(&quoteWatch_, &QuoteWatch::Changed, this, &MainForm::ReloadQuotes);

    // The tray menu choices become this object's signals or actions. Edit HTML passes the button
    // whose profile menu was last shown, which ShowProfileMenu stores.
    connect(&tray_, &TrayIcon::ProfileChosen, this, &MainForm::ProfileRequested);
    connect(&tray_, &TrayIcon::OptionsChosen, this, &MainForm::OptionsRequested);
    connect(&tray_, &TrayIcon::ExitChosen, this, &MainForm::Shutdown);
    connect(&tray_, &TrayIcon::EditHtmlChosen, this, [this] { emit EditorRequested(clickedButton_); });
    connect(&tray_, &TrayIcon::EditQuotesChosen, this, &MainForm::QuoteEditorRequested);
    connect(&tray_, &TrayIcon::SpecialCharactersChosen, this, &MainForm::SpecialCharactersRequested);
    // Notices appear as tray messages.
    connect(this, &MainForm::Notice, &tray_, &TrayIcon::ShowMessage);
}

MainForm::~MainForm() {
    // The worker is stopped first, before the members its posted work touches are destroyed.
    FormThread.StopWorker(0);
}

// Only a settings failure is returned. Failures of the Wine and ports files are just logged, and
// counters and the quote list report nothing here.
std::optional<LoadProblem> MainForm::ReadProgramFiles() {
    std::optional<LoadProblem> settingsProblem = LoadSettings(programFolder_, settings_);
    LoadCounters(programFolder_, counters_);
    quoteFilePath_ = kestrelite::QuoteFilePath(programFolder_, settings_).string();
    FollowQuoteList();
    WineChoices wine;
    if (const std::optional<LoadProblem> wineProblem = LoadWineChoices(programFolder_, wine)) {
        qCWarning(LogSettings, "%s could not be read: %s", WineFileName, wineProblem->reason.c_str());
    }
    // The ports start as the defaults before the file is read.
    std::vector<std::uint16_t> ports = DefaultMessengerPorts;
    if (const std::optional<LoadProblem> portsProblem = LoadMessengerPorts(programFolder_, ports)) {
        qCWarning(LogSettings, "%s could not be read: %s", MessengerPortsFileName, portsProblem->reason.c_str());
    }
    messengerPorts_ = ports;
    ots_.SetMessengerPorts(std::move(ports));
    // This is taken under the mutex because SetVars on the worker copies wineChoices_.
    const std::lock_guard lock(wineChoicesMutex_);
    wineChoices_ = std::move(wine);
    return settingsProblem;
}

void MainForm::Start() {
    const std::optional<LoadProblem> settingsProblem = ReadProgramFiles();
    // SetVarsMethod is the name InvokeOnWorker maps to SetVars, so the fixed values are read off
    // this thread while listening starts here.
    FormThread.RunOnWorker(*this, SetVarsMethod, 0);
    // Without its settings the program has no port; saying why beats listening silently on nothing. The notice
    // waits for the tray icon when there is none yet, and the tip keeps the reason.
    if (settingsProblem) {
        const std::string reason = "settings.pro could not be read: " + settingsProblem->reason;
        SetListenState("Not listening: " + reason);
        emit Notice(QString::fromStdString("Kestrelite is not listening: " + reason));
    } else if (settings_.Port.empty()) {
        SetListenState("Not listening: no port is set");
    } else {
        std::string error;
        if (!Listen(settings_.Port, error)) {
            emit Notice(QString::fromStdString("Kestrelite is not listening: " + error));
        }
    }
    // The player bus, the Wine helper and a first scan for the player window start after the
    // listen attempt.
    mpris_.Start();
    StartWine();
    Rescan();
    // ShowTrayIcon is tried again on every iconr_ tick, so the icon appears later if a
    // notification area shows up.
    if (!ShowTrayIcon()) {
        // Never invisible: without an icon, the profile window shows what the program does and offers Exit.
        qCWarning(LogTray, "the profile window shows Kestrelite until there is a notification area");
        emit ProfileRequested();
    }
    // This timer drives OnIconrTick: retrying the icon, refreshing the status, checking Wine and
    // the periodic rescan.
    iconr_->Start(IconrInterval);
}

// Returns whether the icon shows. The warning and StatusChanged come only when this differs from
// what noTray_ last recorded; for example, shown while noTray_ is false returns at once.
bool MainForm::ShowTrayIcon() {
    const bool shown = tray_.AddTrayIcon(TrayTip());
    if (shown == !noTray_) {
        return shown;
    }
    // Said once until a notification area comes: a warning at every tick would bury the rest of the log.
    noTray_ = !shown;
    if (noTray_) {
        qCWarning(LogTray, "no notification area (system tray) was found; the icon appears once there is one");
    }
    emit StatusChanged();
    return shown;
}

QString MainForm::TrayTip() const {
    return QString(ProgramTitle) + '\n' + QString::fromStdString(ActivityText());
}

std::string MainForm::StatusText() const {
    // The profile window stands in for the icon then.
    return ActivityText() + (noTray_ ? "\nNo notification area: this window stands in for the icon" : "");
}

// A slot counts as relayed while its connection number is nonzero, and as the messenger's when it
// is also Framed. Three open slots with one of them framed give "Relaying 3 connections, 1 to the
// messenger".
std::string MainForm::ActivityText() const {
    int relayed = 0;
    int messenger = 0;
    for (std::int16_t Index = 1; Index <= ots_.HighestSlot(); ++Index) {
        if (ots_.Connection(Index) != 0) {
            ++relayed;
            messenger += ots_.Framed(Index) ? 1 : 0;
        }
    }
    std::string text = listenState_ + '\n';
    text += relayed == 0 ? std::string("No connections relayed now")
                         : "Relaying " + std::to_string(relayed) + (relayed == 1 ? " connection, " : " connections, ") +
                               std::to_string(messenger) + " to the messenger";
    text += '\n';
    if (!lastSent_) {
        return text + "No profile sent yet";
    }
    // localtime_r converts to local time without shared static state. The 16-byte buffer holds
    // HH:MM:SS and its terminating zero.
    const std::time_t when = std::chrono::system_clock::to_time_t(*lastSent_);
    std::tm local{};
    localtime_r(&when, &local);
    char clock[16] = {};
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    return text + "Profile last sent at " + clock;
}

// listening_ drives the tray's listening state, and every state line refreshes the tip and the
// status window.
void MainForm::SetListenState(const std::string& line) {
    listenState_ = line;
    tray_.SetListening(listening_ == 1);
    tray_.SetToolTip(TrayTip());
    emit StatusChanged();
}

void MainForm::Shutdown() {
    // The worker is stopped first, then the Wine helper and the icon are removed before the event
    // loop quits.
    FormThread.StopWorker(0);
    if (wine_) {
        wine_->Stop();
    }
    tray_.RemoveTrayIcon();
    QCoreApplication::quit();
}

bool MainForm::StartListening(const std::string& portText, std::string& error) {
    // Same as Listen, except a failure is also logged as a warning.
    if (!Listen(portText, error)) {
        qCWarning(LogProxy, "not listening: %s", error.c_str());
        return false;
    }
    return true;
}

bool MainForm::Listen(const std::string& portText, std::string& error) {
    // Both a parse failure and a failed StartListen fall through to the end, with error holding
    // the reason from whichever failed.
    const auto port = ParsePort(portText);
    if (!port) {
        error = "\"" + portText + "\" is not a port number (1 to 65535)";
    } else if (ots_.StartListen(*port, error)) {
        listening_ = 1;
        SetListenState("Listening on 127.0.0.1:" + std::to_string(*port));
        qCInfo(LogProxy, "listening on 127.0.0.1:%u", static_cast<unsigned>(*port));
        return true;
    }
    // A listener that was running goes on where it was; the caller tells why the new port was not taken.
    if (ots_.IsListening()) {
        return false;
    }
    // The state changes to not listening only when no listener is left.
    listening_ = 0;
    SetListenState("Not listening: " + error);
    return false;
}

void MainForm::StopListening() {
    ots_.StopListen();
    listening_ = 0;
    SetListenState("Not listening: stopped in Options");
    qCInfo(LogProxy, "stopped listening");
}

bool MainForm::ChangeSettings(const Settings& settings) {
    // The settings change in memory even if saving fails; the return only tells whether the file
    // was written.
    settings_ = settings;
    return Saved(SaveSettings(programFolder_, settings_), "settings.pro");
}

bool MainForm::ChangeWineChoices(const WineChoices& choices) {
    // The old choices are swapped out under the mutex, which SetVars also takes; the file is saved
    // after the lock is released.
    std::unique_lock lock(wineChoicesMutex_);
    const WineChoices before = std::exchange(wineChoices_, choices);
    lock.unlock();
    const bool saved = Saved(SaveWineChoices(programFolder_, choices), WineFileName);
    if (choices != before) {
        // A change re-reads the messenger version on the worker, using a copy of the choices
        // captured by the lambda.
        FormThread.Post([this, choices] { ReadMessengerVersion(values_, choices); });
    }
    if (choices != before) {
        // A new messenger may be of the other bitness; a helper that had failed gets a fresh start either way.
        RestartWine();
    }
    // Only a change of prefix is signalled, and only after the helper has been restarted.
    if (choices.Prefix != before.Prefix) {
        emit WinePrefixChanged();
    }
    return saved;
}

bool MainForm::ChangeMessengerPorts(const std::vector<std::uint16_t>& ports) {
    // The ports take effect in the proxy at once, whether or not the save succeeds.
    messengerPorts_ = ports;
    ots_.SetMessengerPorts(ports);
    return Saved(SaveMessengerPorts(programFolder_, ports), MessengerPortsFileName);
}

// Logs the outcome of a save and passes the result through.
bool MainForm::Saved(bool saved, const char* file) const {
    if (saved) {
        qCInfo(LogSettings, "%s saved", file);
    } else {
        qCWarning(LogSettings, "%s could not be saved in %s", file, programFolder_.string().c_str());
    }
    return saved;
}

bool MainForm::AddCounter(double target, std::int16_t daysOnly) {
    kestrelite::AddCounter(counters_, target, daysOnly);
    const bool saved = Saved(SaveCounters(programFolder_, counters_), "counter.pro");
    // The counters are reloaded from the file after saving, so memory follows what the file holds.
    LoadCounters(programFolder_, counters_);
    return saved;
}

bool MainForm::RemoveCounter(std::int16_t index) {
    kestrelite::RemoveCounter(counters_, index);
    const bool saved = Saved(SaveCounters(programFolder_, counters_), "counter.pro");
    LoadCounters(programFolder_, counters_);
    return saved;
}

void MainForm::DrawQuotesFrom(const std::string& name) {
    // Switches the quote list that quotes are drawn from without touching settings_ or
    // settings.pro. The path comes from a default Settings whose only changed field is QuoteList.
    Settings named;
    named.QuoteList = name;
    quoteFilePath_ = kestrelite::QuoteFilePath(programFolder_, named).string();
    FollowQuoteList();
}

bool MainForm::ChooseQuoteList(const std::string& name) {
    // Unlike DrawQuotesFrom, the choice is stored in settings_ and saved.
    settings_.QuoteList = name;
    quoteFilePath_ = kestrelite::QuoteFilePath(programFolder_, settings_).string();
    FollowQuoteList();
    return Saved(SaveSettings(programFolder_, settings_), "settings.pro");
}

void MainForm::Refresh() {
    // When ReadPlayerValues returns true, update runs later from its callback, whatever the
    // callback's result. When it returns false, update runs now.
    if (!profiles_.ReadPlayerValues([this](bool) { update(); })) {
        update();
    }
}

void MainForm::Notify(const std::string& text) {
    emit Notice(QString::fromStdString(text));
}

void MainForm::update() {
    PlayerChanged(ReadPlayer());
}

PlayerReading MainForm::ReadPlayer() {
    // The title and status are asked for only when a player window was found; otherwise they stay
    // empty.
    PlayerReading player{player_->FindPlayer(), {}, {}};
    if (player.window != 0) {
        player.title = player_->GetPlayerTitle(player.window);
        player.status = player_->GetPlayerStatus(player.window);
    }
    return player;
}

void MainForm::PlayerChanged(PlayerReading player) {
    // Stops the retry timer and clears valuesReady_, so a win_ tick during an asynchronous song
    // read does nothing. rescanTicks_ also starts counting again from this refresh.
    win_->Stop();
    valuesReady_ = 0;
    rescanTicks_ = 0;
    refreshPlayer_ = std::move(player);
    if (profiles_.Uses().UsesPlayer != 0) {
        if (refreshPlayer_.window == 0) {
            values_.Set(LiveValue::PlayerStatus, "Off");
        } else if (refreshPlayer_.title != values_.Get(LiveValue::SongTitle)) {
            qCInfo(LogPlayer, "the player's song changed");
            values_.Set(LiveValue::SongTitle, refreshPlayer_.title);
            // The song's length or tags come a moment later; the refresh goes on then (a failed read is skipped).
            profiles_.ReadSongDetails(refreshPlayer_.window, [this](bool) { FinishUpdate(); });
            return;
        }
    }
    FinishUpdate();
}

void MainForm::FinishUpdate() {
    values_.Set(LiveValue::CurrentQuote, profiles_.RandomQuote());
    valuesReady_ = 1;
    // If the worker is busy, win_ is started so that OnWinTick tries again.
    if (!StartUpdateProfile()) {
        win_->Start(WinInterval);
    }
}

bool MainForm::StartUpdateProfile() {
    // Returns false without touching any values while the worker is busy.
    if (FormThread.IsBusy()) {
        return false;
    }
    // The latest reading counts: a refresh that waited for the song's details may finish after a newer one.
    if (profiles_.Uses().UsesPlayer != 0) {
        if (refreshPlayer_.window == 0) {
            values_.Set(LiveValue::PlayerStatus, "Off");
        } else if (refreshPlayer_.status != values_.Get(LiveValue::PlayerStatus)) {
            qCInfo(LogPlayer, "the player's status is now %s", refreshPlayer_.status.c_str());
            values_.Set(LiveValue::PlayerStatus, refreshPlayer_.status);
        }
    }
    // The return tells whether the worker took the call.
    return FormThread.RunOnWorker(*this, UpdateProfileMethod, 0);
}

void MainForm::UpdateProfile(int) {
    const UsesFlags& uses = profiles_.Uses();
    // Runs on the worker. Only the values the profiles use are read, then SendResends is queued
    // back to this object's thread.
    if (uses.UsesMemory == 1) {
        ReadMemoryInfo(system_, values_, decimalSeparator_);
    }
    if (uses.UsesCpuSpeed == 1) {
        ReadCpuSpeed(system_, values_);
    }
    // The proxy lives on the user-interface thread: the re-sends go out there.
    QMetaObject::invokeMethod(
        this, [this] { SendResends(); }, Qt::QueuedConnection);
}

void MainForm::RunOffThread(std::function<void()> work, std::function<void()> then) {
    // Mutable, so that work and then, captured by move, can be called and moved on.
    FormThread.Post([this, work = std::move(work), then = std::move(then)]() mutable {
        work();
        // Queued to this object: dropped if it is gone by the time the event loop gets to it.
        QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
    });
}

void MainForm::FollowQuoteList() {
    // The watch reports later changes, which ReloadQuotes then reads on the worker.
    quoteWatch_.Follow(quoteFilePath_);
    // A list chosen is drawn from at once, as the editor that chose it shows it at once; its changes are read on
    // the worker.
    profiles_.Quotes().Load(quoteFilePath_);
}

void MainForm::ReloadQuotes() {
    // Reload runs on the worker, off this thread.
    FormThread.Post([this] { profiles_.Quotes().Reload(); });
}

void MainForm::SetVars(int) {
    // The choices are copied under the mutex and read with the lock released, so ChangeWineChoices
    // does not wait on these reads.
    std::unique_lock lock(wineChoicesMutex_);
    const WineChoices wine = wineChoices_;
    lock.unlock();
    kestrelite::SetVars(system_, values_, decimalSeparator_, wine);
}

bool MainForm::InvokeOnWorker(const std::string& name, int argument) {
    // Maps the worker's method names to methods, and returns false for any other name.
    if (name == SetVarsMethod) {
        SetVars(argument);
        return true;
    }
    if (name == UpdateProfileMethod) {
        UpdateProfile(argument);
        return true;
    }
    return false;
}

void MainForm::SendResends() {
    // BuildResends gives the profiles to send again. Those whose connection has ended or stopped
    // framing are dropped silently.
    for (ProfileResend& resend : profiles_.BuildResends()) {
        // A profile goes back only to the connection that sent it, and only while that one speaks FLAP: a slot's
        // next connection may lead anywhere.
        if (ots_.Connection(resend.SockIndex) == resend.Connection && ots_.Framed(resend.SockIndex)) {
            qCInfo(LogProfile, "connection %d: profile re-sent", resend.SockIndex);
            RecordSent(resend.SockIndex, resend.request, SendKind::Resend);
            ots_.AIMToServer(resend.SockIndex, resend.request);
        }
    }
}

void MainForm::OnStatusTick() {
    // The timer stops itself, so any number of events within StatusDelay lead to one refresh.
    status_->Stop();
    tray_.SetToolTip(TrayTip());
    emit StatusChanged();
}

void MainForm::OnWinTick() {
    // A tick only retries a refresh whose values are ready; otherwise the timer stops.
    if (valuesReady_ != 1) {
        win_->Stop();
        return;
    }
    StartUpdateProfile();
}

void MainForm::OnIconrTick() {
    // Every tick retries the icon, refreshes the status and checks Wine. Every RescanEvery-th tick
    // also rescans and refreshes the profile; with RescanEvery set to 3, for example, the third
    // tick does so. Any refresh resets this count through PlayerChanged.
    ShowTrayIcon();
    emit StatusChanged(); // the connections come and go
    LookAtWine();
    if (++rescanTicks_ < RescanEvery) {
        return;
    }
    rescanTicks_ = 0;
    Rescan();
    update();
}

void MainForm::Rescan() {
    const WindowHandle player = player_->FindPlayer();
    // Logs only when a different non-zero window appears, but both hook targets are set again
    // every time.
    if (player != 0 && player != playerWindow_) {
        qCInfo(LogPlayer, "a player was found");
    }
    playerWindow_ = player;
    hooks_.SetPlayerTarget(player);
    hooks_.SetNewWindowTarget(desktop_.FindWindow("Progman", std::string("Program Manager")));
}

void MainForm::PlayerClosing() {
    qCWarning(LogPlayer, "the player closed");
    playerWindow_ = 0;
    // With the reading emptied and valuesReady_ set, the next win_ tick runs StartUpdateProfile,
    // which sets the player status to Off.
    refreshPlayer_ = PlayerReading{}; // the retries show it gone
    valuesReady_ = 1;
    win_->Start(WinInterval);
}

void MainForm::CloseEditor(WindowHandle button) {
    emit EditorClosing(button);
}

void MainForm::ShowProfileMenu(WindowHandle button) {
    // Kept for the tray's Edit HTML choice, which sends it with EditorRequested.
    clickedButton_ = button;
    tray_.ShowProfileMenu();
}

void MainForm::AIMIn(std::int16_t Index, Bytes& data) {
    ots_.ServerToAIM(Index, data);
}

void MainForm::AIMOut(std::int16_t Index, Bytes& data) {
    // Waiting means the capture needs the player's song details first; any other outcome sends the
    // frame now, recording it only when rewritten.
    const FrameOutcome outcome = profiles_.HandleAIMOut(Index, ots_.Connection(Index), data);
    if (outcome != FrameOutcome::Waiting) {
        if (outcome == FrameOutcome::Rewritten) {
            qCInfo(LogProfile, "connection %d: profile captured and sent rewritten", Index);
            RecordSent(Index, data, SendKind::Capture);
        }
        ots_.AIMToServer(Index, data);
        return;
    }
    // The capture waits for the player: the client's next frames wait behind its request (see SendCaptured).
    qCInfo(LogProfile, "connection %d: profile captured; it waits for the player's song details", Index);
    // HoldClient keeps the client's later frames back until SendCaptured calls ReleaseClient.
    ots_.HoldClient(Index);
}

void MainForm::SendCaptured(std::int16_t Index, std::uint64_t connection, Bytes& request) {
    // If the connection ended while its capture waited, its request must not go to whatever connection took
    // the slot since; the hold went with the connection.
    if (ots_.Connection(Index) != connection) {
        return;
    }
    qCInfo(LogProfile, "connection %d: captured profile sent", Index);
    RecordSent(Index, request, SendKind::Capture);
    ots_.AIMToServer(Index, request);
    ots_.ReleaseClient(Index);
}

void MainForm::DataIn(std::int16_t Index, std::uint16_t, Bytes& data) {
    // Raw data goes unchanged to SendSock; the second parameter is not used.
    ots_.SendSock(0, Index, data);
}

void MainForm::DataOut(std::int16_t Index, std::uint16_t, Bytes& data) {
    ots_.SendSock(1, Index, data);
}

void MainForm::MessengerConnection(std::int16_t Index, MessengerReason why) {
    qCInfo(LogProxy, "connection %d is the messenger's: %s", Index, std::string(MessengerReasonText(why)).c_str());
    // The tip and the profile window count it soon.
    if (!status_->Running()) {
        status_->Start(StatusDelay);
    }
}

// The status texts (the destination asked for, errors, which side closed) go to the log only; a closed
// connection comes as ConnectionClosed.
void MainForm::SocketEvent(std::int16_t Index, std::string& Description) {
    qCInfo(LogProxy, "connection %d: %s", Index, Description.c_str());
}

void MainForm::ConnectionClosed(std::int16_t Index) {
    qCInfo(LogProxy, "connection %d closed", Index);
    profiles_.HandleConnectionClosed(Index);
    // The status window is signalled only when a recorded profile was actually forgotten for this
    // slot.
    if (sent_.Forget(Index)) {
        emit ProfilesChanged();
    }
}

void MainForm::RecordSent(std::int16_t Index, const Bytes& request, SendKind kind) {
    std::optional<std::string> text = ProfileOfRequest(request);
    // Only frames that carry profile text are recorded.
    if (!text) {
        return; // a frame that went on as it came
    }
    SentProfile sent;
    sent.Index = Index;
    // The slot's destination and reason are read now, while the connection still holds the slot.
    sent.Connection = ots_.Connection(Index);
    const SocketSlot& slot = ots_.Slot(Index);
    sent.Server = slot.DestHost + ":" + std::to_string(slot.DestPort);
    sent.Why = std::string(MessengerReasonText(ots_.WhyFramed(Index)));
    // The template is the one from the capture made on this same connection, if it is still in the
    // table.
    if (const ProfileSlot* captured = CapturedOn(profiles_.Table(), Index, sent.Connection)) {
        sent.Template = captured->Template;
    }
    sent.Text = *std::move(text);
    sent.Kind = kind;
    sent.When = std::chrono::system_clock::now();
    lastSent_ = sent.When;
    sent_.Record(std::move(sent));
    if (!status_->Running()) {
        status_->Start(StatusDelay);
    }
    emit ProfilesChanged();
}

std::vector<SentProfile> MainForm::LastSentProfiles() const {
    std::vector<SentProfile> sent = sent_.All();
    for (SentProfile& profile : sent) {
        if (const ProfileSlot* captured = CapturedOn(profiles_.Table(), profile.Index, profile.Connection)) {
            // A resend is shown as waiting while its capture waits, or while it is marked for
            // resend and the retry timer is running.
            profile.ResendWaiting = captured->Waiting == 1 || (captured->Resend == 1 && win_->Running());
        }
    }
    return sent;
}

std::string MainForm::PreviewProfile(const std::string& Template) const {
    // Builds the profile from the current settings and values without sending it.
    return profiles_.BuildProfile(Template);
}

std::string MainForm::TokenValue(const std::string& token) const {
    Settings plain = settings_;
    // Link colour, centring, HTML rebuilding and advertising are switched off so the token's bare
    // value shows.
    plain.ColorLinks = plain.CenterProfile = plain.RebuildHtml = plain.Advertise = 0;
    return profiles_.BuildProfile(token, plain);
}

} // namespace kestrelite
