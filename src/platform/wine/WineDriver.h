#pragma once

// Runs the Win32 helper in the messenger's Wine prefix and keeps the prefix's windows in the desktop through
// a WineMirror (see there), so the window hooks work over them as over the messenger's own windows.
// Which helper runs, and whether one runs at all, is asked at each Look and before every start (see
// HelperChoice.h): a helper runs only while the messenger does, and never while the prefix is gone. The helper
// runs as `wine <helper>` with WINEPREFIX set and Wine's fixme lines off (Wine's hints stay), speaking the line
// protocol on its standard input and output. Nothing here waits on it: its lines are read as they come, and
// each request has a time limit after which it counts as failed. A helper that stops by itself is started again
// after a pause that doubles from the first to the longest and starts over once a run lasted a while; the user
// hears why the first time; after failures over several minutes the driver stops starting it and says so, until
// the prefix comes back.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include "platform/window/Desktop.h"
#include "platform/wine/HelperChoice.h"
#include "platform/wine/HelperProtocol.h"
#include "platform/wine/RestartPause.h"
#include "platform/wine/WineLaunch.h"
#include "platform/wine/WineMirror.h"

namespace kestrelite {

/// The Wine helper: started, stopped, failed requests and the helper's own standard error (debug).
Q_DECLARE_LOGGING_CATEGORY(LogWine)

/// The driver's times in milliseconds.
struct WineDriverTimes {
    int requestLimit = 5000;    // a request unanswered this long has failed
    int firstRestart = 1000;    // the pause before the first restart
    int longestRestart = 60000; // the pause never grows beyond this
    int steadyRun = 60000;      // a run this long starts the pauses over
    int firstScan = 1500;       // after hello, the first scan of a restarted helper is over by then
    int stopWait = 1000;        // at Stop, how long the helper may take to end before it is killed
    int giveUpAfter = 300000;   // failures in a row over this long, and at least giveUpFailures of them, end
    int giveUpFailures = 5;     // the restarts
};

class WineDriver : public QObject {
    Q_OBJECT
public:
    /// What runs next: asked at each Look and before every start.
    using Chooser = std::function<HelperNext()>;

    /// A driver that runs the helper choose gives. Nothing runs until Start. The desktop must outlive the driver.
    WineDriver(Desktop& desktop, Chooser choose, WineDriverTimes times = {}, QObject* parent = nullptr);
    /// A driver that always runs launch.helper with launch.wine in launch.prefix while the prefix holds
    /// system.reg.
    WineDriver(Desktop& desktop, WineLaunch launch, WineDriverTimes times = {}, QObject* parent = nullptr);
    /// Stops the helper (see Stop).
    ~WineDriver() override;

    /// Starts watching: Look now, and from now on a helper that stops by itself is started again.
    void Start();
    /// Asks what runs now: starts the chosen helper when none runs, ends the one that runs when none is chosen
    /// (the messenger ended, the prefix went away). Cheap: the program calls it on its regular tick.
    void Look();
    /// Ends the helper for good: closes its standard input (it then ends by itself), waits stopWait at most, then
    /// kills it. Unanswered requests are dropped unanswered.
    void Stop();
    /// True while a helper process runs.
    bool Running() const;

    /// Sends a request; done runs once, later, with the answer, or with a failure when the helper does not
    /// run, does not answer within requestLimit, or stops first.
    void Send(HelperRequest request, WineMirror::Done done);

    const WineMirror& Mirror() const { return mirror_; }

signals:
    /// A message for the user: the first time the helper stopped by itself, when the driver stops starting it, and
    /// when a text is too long to be written to the messenger's control.
    void Notice(const QString& text);

private:
    // A request's time limit goes with deleteLater: it may be its own timeout that ends the request.
    struct LaterDeleter {
        void operator()(QTimer* timer) const {
            timer->stop();
            timer->deleteLater();
        }
    };
    struct Pending {
        WineMirror::Done done;
        std::vector<ChildReport> children;
        bool tooManyChildren = false; // the answer listed more than MaxTreeChildren: it fails
        std::unique_ptr<QTimer, LaterDeleter> limit;
    };

    void Launch(const WineLaunch& launch);
    void EndHelper();
    /// The one way a helper's QProcess goes: cut off from the driver and deleted when the loop next turns.
    void Discard(QProcess* process);
    void OnEnded(QProcess* process);
    void Failed(QProcess* process);
    void Wait(const WineWait& wait);
    void ReadOutput();
    void ReadErrors();
    void Dispatch(const std::string& line);
    void Finish(std::uint64_t id, RequestAnswer answer);
    /// Keeps a child line of a tree answer, up to MaxTreeChildren.
    void AddChild(Pending& pending, const ChildReport& child);
    void FailAll(const std::string& reason);
    void FailSoon(WineMirror::Done done, std::string reason);

    Desktop& desktop_;
    Chooser choose_;
    WineDriverTimes times_;
    WineMirror mirror_;
    QProcess* process_ = nullptr;
    WineLaunch running_;
    QByteArray errors_; // the first of what the running helper wrote on standard error
    LineSplitter lines_;
    bool dispatching_ = false;
    bool stopped_ = true;
    bool ending_ = false; // the running helper was asked to end
    bool noticed_ = false;
    bool gaveUp_ = false;
    std::optional<WineWaitReason> waiting_;
    RestartPause pause_;
    QElapsedTimer runClock_;
    QElapsedTimer failingSince_;
    int failures_ = 0; // in a row, since the last steady run
    QTimer restart_;
    QTimer firstScan_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Pending> pending_;
};

} // namespace kestrelite
