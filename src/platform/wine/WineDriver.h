#pragma once

// Runs the Win32 helper in the messenger's Wine prefix and keeps the prefix's windows in the desktop through
// a WineMirror (see there), so the window hooks work over them as over the messenger's own windows.
// The helper runs as `wine <helper>` with WINEPREFIX set and WINEDEBUG=-all, speaking the line protocol on its
// standard input and output. Nothing here waits on it: its lines are read as they come, and each request has
// a time limit after which it counts as failed. A helper that stops is started again after a pause that
// doubles from the first to the longest and starts over once a run lasted a while.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include "platform/window/Desktop.h"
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
};

class WineDriver : public QObject {
    Q_OBJECT
public:
    /// A driver that runs launch.helper with launch.wine in launch.prefix. Nothing runs until Start. The
    /// desktop must outlive the driver.
    WineDriver(Desktop& desktop, WineLaunch launch, WineDriverTimes times = {}, QObject* parent = nullptr);
    /// Stops the helper (see Stop).
    ~WineDriver() override;

    /// Starts the helper; from now on one that stops is started again.
    void Start();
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
    /// The first time the helper stopped by itself: a message for the user.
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
        std::unique_ptr<QTimer, LaterDeleter> limit;
    };

    void Launch();
    void OnEnded(QProcess* process);
    void ReadOutput();
    void ReadErrors();
    void Dispatch(const std::string& line);
    void Finish(std::uint64_t id, RequestAnswer answer);
    void FailAll(const std::string& reason);
    void FailSoon(WineMirror::Done done, std::string reason);

    Desktop& desktop_;
    WineLaunch launch_;
    WineDriverTimes times_;
    WineMirror mirror_;
    QProcess* process_ = nullptr;
    LineSplitter lines_;
    bool dispatching_ = false;
    bool stopped_ = true;
    bool noticed_ = false;
    RestartPause pause_;
    QElapsedTimer runClock_;
    QTimer restart_;
    QTimer firstScan_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Pending> pending_;
};

} // namespace kestrelite
