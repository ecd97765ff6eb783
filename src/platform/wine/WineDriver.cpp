#include "platform/wine/WineDriver.h"

#include <utility>

#include <QProcessEnvironment>

#include "platform/wine/HelperFailure.h"

namespace kestrelite {

Q_LOGGING_CATEGORY(LogWine, "kestrelite.wine", QtWarningMsg)

namespace {

// What the helper says on standard error is Wine's business; a long burst is cut for the debug log, and the
// first of it is kept to say why a helper failed.
constexpr qsizetype MaxErrorLogBytes = 2000;

} // namespace

WineDriver::WineDriver(Desktop& desktop, Chooser choose, WineDriverTimes times, QObject* parent)
    : QObject(parent), desktop_(desktop), choose_(std::move(choose)), times_(times),
      mirror_(
          desktop_, [this](HelperRequest request, WineMirror::Done done) { Send(std::move(request), std::move(done)); },
          [](const std::string& line) { qCWarning(LogWine, "%s", line.c_str()); },
          [this](const std::string& text) { emit Notice(QString::fromStdString(text)); }),
      pause_(times.firstRestart, times.longestRestart, times.steadyRun) {
    restart_.setSingleShot(true);
    connect(&restart_, &QTimer::timeout, this, &WineDriver::Look);
    firstScan_.setSingleShot(true);
    connect(&firstScan_, &QTimer::timeout, this, [this] { mirror_.Reconciled(); });
}

WineDriver::WineDriver(Desktop& desktop, WineLaunch launch, WineDriverTimes times, QObject* parent)
    : WineDriver(
          desktop,
          [launch]() -> HelperNext {
              if (std::optional<WineWait> missing = MissingPrefix(launch.prefix)) {
                  return *std::move(missing);
              }
              return launch;
          },
          times, parent) {}

WineDriver::~WineDriver() {
    Stop();
}

void WineDriver::Start() {
    if (!stopped_) {
        return;
    }
    stopped_ = false;
    Look();
}

bool WineDriver::Running() const {
    return process_ != nullptr && process_->state() != QProcess::NotRunning;
}

void WineDriver::Look() {
    if (stopped_) {
        return;
    }
    const HelperNext next = choose_();
    if (const auto* wait = std::get_if<WineWait>(&next)) {
        Wait(*wait);
        return;
    }
    if (waiting_ == WineWaitReason::NoPrefix) {
        // The prefix came back: a helper that had failed gets a fresh start.
        qCInfo(LogWine, "the Wine prefix is there again");
        gaveUp_ = false;
        failures_ = 0;
        pause_ = RestartPause(times_.firstRestart, times_.longestRestart, times_.steadyRun);
    }
    waiting_.reset();
    if (process_ == nullptr && !gaveUp_ && !restart_.isActive()) {
        Launch(std::get<WineLaunch>(next));
    }
}

void WineDriver::Wait(const WineWait& wait) {
    if (waiting_ != wait.reason) {
        waiting_ = wait.reason;
        if (wait.reason == WineWaitReason::NoMessenger) {
            qCInfo(LogWine, "no Wine helper runs: %s", wait.text.c_str());
        } else {
            qCWarning(LogWine, "no Wine helper runs: %s", wait.text.c_str());
        }
    }
    restart_.stop();
    EndHelper();
}

void WineDriver::Launch(const WineLaunch& launch) {
    if (stopped_ || process_ != nullptr) {
        return;
    }
    lines_ = LineSplitter();
    errors_.clear();
    ending_ = false;
    running_ = launch;
    auto* process = new QProcess(this);
    process_ = process;
    process->setProgram(QString::fromStdString(launch.wine));
    process->setArguments({QString::fromStdString(launch.helper.string())});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), QString::fromStdString(launch.prefix.string()));
    // Wine's fixme lines are noise; its errors and hints (a missing wine32) say why a helper cannot run.
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("fixme-all"));
    process->setProcessEnvironment(environment);
    connect(process, &QProcess::readyReadStandardOutput, this, &WineDriver::ReadOutput);
    connect(process, &QProcess::readyReadStandardError, this, &WineDriver::ReadErrors);
    connect(process, &QProcess::finished, this, [this, process] { OnEnded(process); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            OnEnded(process);
        }
    });
    qCInfo(LogWine, "starting the Wine helper %s in %s", launch.helper.string().c_str(),
           launch.prefix.string().c_str());
    runClock_.start();
    process->start(); // last: a program that cannot start may be reported from inside
}

void WineDriver::EndHelper() {
    if (process_ == nullptr || ending_) {
        return;
    }
    ending_ = true;
    qCInfo(LogWine, "ending the Wine helper");
    // End of input ends the helper, which then takes its buttons and hooks out; one that does not end is killed.
    process_->closeWriteChannel();
    QTimer::singleShot(times_.stopWait, process_, [process = process_] { process->kill(); });
}

void WineDriver::OnEnded(QProcess* process) {
    if (process != process_) {
        return;
    }
    ReadOutput(); // what it wrote before it ended
    ReadErrors();
    process_ = nullptr;
    Discard(process);
    firstScan_.stop();
    FailAll("the Wine helper stopped");
    if (stopped_) {
        return;
    }
    if (ending_) {
        // Asked to end: the messenger ended or the prefix went away, and the windows went with them.
        ending_ = false;
        mirror_.HelperStarted();
        mirror_.Reconciled();
        return;
    }
    Failed(process);
}

void WineDriver::Failed(QProcess* process) {
    const qint64 ranFor = runClock_.elapsed();
    if (ranFor >= times_.steadyRun || failures_ == 0) {
        failures_ = 0;
        failingSince_.start();
    }
    ++failures_;
    const HelperEnd end{running_.bitness,
                        running_.wine,
                        process->error() == QProcess::FailedToStart,
                        process->exitStatus() == QProcess::CrashExit,
                        process->exitCode(),
                        errors_.toStdString()};
    const std::string why = DescribeHelperEnd(end);
    if (!errors_.isEmpty()) {
        qCWarning(LogWine, "the Wine helper said: %s", FirstErrorLines(errors_.toStdString()).c_str());
    }
    if (failures_ >= times_.giveUpFailures && failingSince_.elapsed() >= times_.giveUpAfter) {
        gaveUp_ = true;
        qCWarning(LogWine,
                  "the Wine helper keeps stopping (%s); it is not started again until the Wine choices "
                  "change or the prefix comes back",
                  why.c_str());
        emit Notice(
            QString::fromStdString("The Wine helper keeps stopping (" + why + "); Kestrelite no longer starts it."));
        return;
    }
    const int pause = pause_.Next(ranFor);
    qCWarning(LogWine, "the Wine helper stopped (%s); it is started again in %d ms", why.c_str(), pause);
    if (!noticed_) {
        noticed_ = true;
        emit Notice(QString::fromStdString("The Wine helper stopped (" + why + "); Kestrelite starts it again."));
    }
    restart_.start(pause);
}

void WineDriver::Stop() {
    stopped_ = true;
    restart_.stop();
    firstScan_.stop();
    // Nobody waits for these any more: the program is ending.
    pending_.clear();
    QProcess* process = std::exchange(process_, nullptr);
    if (process == nullptr) {
        return;
    }
    // Discarded first, so its end is no news to this driver; it is deleted only once the event loop runs again.
    Discard(process);
    // End of input ends the helper, which then takes its buttons and hooks out; a helper that does not end is
    // killed, and reaped either way, so no process is left for wineserver to wait on.
    process->closeWriteChannel();
    if (!process->waitForFinished(times_.stopWait)) {
        process->kill();
        process->waitForFinished(times_.stopWait);
    }
}

void WineDriver::Discard(QProcess* process) {
    // Later, never at once: the process may be the one whose signal is being handled.
    process->disconnect(this);
    process->deleteLater();
}

void WineDriver::Send(HelperRequest request, WineMirror::Done done) {
    if (!Running()) {
        FailSoon(std::move(done), "the Wine helper does not run");
        return;
    }
    const std::uint64_t id = nextId_++;
    const std::string line = FormatRequest(id, request);
    Pending& pending = pending_[id];
    pending.done = std::move(done);
    pending.limit.reset(new QTimer(this));
    pending.limit->setSingleShot(true);
    connect(pending.limit.get(), &QTimer::timeout, this, [this, id] {
        Finish(id, RequestAnswer{false, {}, {}, "the Wine helper did not answer in time"});
    });
    pending.limit->start(times_.requestLimit);
    process_->write(line.data(), static_cast<qint64>(line.size()));
}

void WineDriver::FailSoon(WineMirror::Done done, std::string reason) {
    // Later, never from inside Send: the caller may still be changing the desktop.
    QMetaObject::invokeMethod(
        this,
        [done = std::move(done), reason = std::move(reason)] {
            done(RequestAnswer{false, {}, {}, reason});
        },
        Qt::QueuedConnection);
}

void WineDriver::Finish(std::uint64_t id, RequestAnswer answer) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) {
        return; // answered after its time was up, or an id never asked
    }
    Pending pending = std::move(it->second);
    pending_.erase(it);
    if (answer.ok && pending.tooManyChildren) {
        answer = RequestAnswer{false, {}, {}, "more than " + std::to_string(MaxTreeChildren) + " child windows"};
    } else if (answer.ok) {
        answer.children = std::move(pending.children);
    }
    if (!answer.ok) {
        qCInfo(LogWine, "request %llu failed: %s", static_cast<unsigned long long>(id), answer.reason.c_str());
    }
    pending.done(answer);
}

void WineDriver::AddChild(Pending& pending, const ChildReport& child) {
    // Past the bound the answer fails when it ends; what it still lists is not kept.
    if (pending.children.size() >= MaxTreeChildren) {
        pending.tooManyChildren = true;
        pending.children.clear();
        pending.children.shrink_to_fit();
    } else if (!pending.tooManyChildren) {
        pending.children.push_back(child);
    }
}

void WineDriver::FailAll(const std::string& reason) {
    std::map<std::uint64_t, Pending> failed = std::exchange(pending_, {});
    for (auto& [id, pending] : failed) {
        FailSoon(std::move(pending.done), reason);
    }
}

void WineDriver::ReadErrors() {
    if (process_ == nullptr) {
        return;
    }
    const QByteArray text = process_->readAllStandardError();
    if (text.isEmpty()) {
        return;
    }
    if (errors_.size() < MaxErrorLogBytes) {
        errors_.append(text.left(MaxErrorLogBytes - errors_.size()));
    }
    qCDebug(LogWine, "the Wine helper says: %s", text.left(MaxErrorLogBytes).constData());
}

void WineDriver::ReadOutput() {
    if (process_ == nullptr) {
        return;
    }
    const QByteArray bytes = process_->readAllStandardOutput();
    const std::size_t droppedBefore = lines_.DroppedLines();
    lines_.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (lines_.DroppedLines() != droppedBefore) {
        qCWarning(LogWine, "a line of the Wine helper longer than %zu bytes was dropped", MaxHelperLine);
    }
    // A hook run from a line may run the event loop; the lines read meanwhile wait for the loop below.
    if (dispatching_) {
        return;
    }
    dispatching_ = true;
    while (std::optional<std::string> line = lines_.Next()) {
        Dispatch(*line);
        if (stopped_) {
            break;
        }
    }
    dispatching_ = false;
}

void WineDriver::Dispatch(const std::string& line) {
    const HelperLine parsed = ParseHelperLine(line);
    std::visit(
        [this](const auto& report) {
            using Report = std::decay_t<decltype(report)>;
            if constexpr (std::is_same_v<Report, RefusedLine>) {
                qCInfo(LogWine, "a line of the Wine helper was skipped: %s", report.reason.c_str());
            } else if constexpr (std::is_same_v<Report, HelloReport>) {
                qCInfo(LogWine, "the Wine helper runs (protocol %s)", report.version.c_str());
                mirror_.HelperStarted();
                firstScan_.start(times_.firstScan);
            } else if constexpr (std::is_same_v<Report, OkReport>) {
                Finish(report.id, RequestAnswer{true, report.fields, {}, {}});
            } else if constexpr (std::is_same_v<Report, FailReport>) {
                Finish(report.id, RequestAnswer{false, {}, {}, report.reason});
            } else if constexpr (std::is_same_v<Report, ChildReport>) {
                if (const auto it = pending_.find(report.id); it != pending_.end()) {
                    AddChild(it->second, report);
                }
            } else if constexpr (!std::is_same_v<Report, UnknownLine>) {
                mirror_.Handle(report);
            }
        },
        parsed);
}

} // namespace kestrelite
