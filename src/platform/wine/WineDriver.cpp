#include "platform/wine/WineDriver.h"

#include <utility>

#include <QProcessEnvironment>

namespace kestrelite {

Q_LOGGING_CATEGORY(LogWine, "kestrelite.wine", QtWarningMsg)

namespace {

// What the helper says on standard error is Wine's business; a long burst is cut for the debug log.
constexpr qsizetype MaxErrorLogBytes = 2000;

} // namespace

WineDriver::WineDriver(Desktop& desktop, WineLaunch launch, WineDriverTimes times, QObject* parent)
    : QObject(parent), desktop_(desktop), launch_(std::move(launch)), times_(times),
      mirror_(
          desktop_, [this](HelperRequest request, WineMirror::Done done) { Send(std::move(request), std::move(done)); },
          [](const std::string& line) { qCWarning(LogWine, "%s", line.c_str()); }),
      pause_(times.firstRestart, times.longestRestart, times.steadyRun) {
    restart_.setSingleShot(true);
    connect(&restart_, &QTimer::timeout, this, &WineDriver::Launch);
    firstScan_.setSingleShot(true);
    connect(&firstScan_, &QTimer::timeout, this, [this] { mirror_.Reconciled(); });
}

WineDriver::~WineDriver() {
    Stop();
}

void WineDriver::Start() {
    if (!stopped_) {
        return;
    }
    stopped_ = false;
    Launch();
}

bool WineDriver::Running() const {
    return process_ != nullptr && process_->state() != QProcess::NotRunning;
}

void WineDriver::Launch() {
    if (stopped_ || process_ != nullptr) {
        return;
    }
    lines_ = LineSplitter();
    auto* process = new QProcess(this);
    process_ = process;
    process->setProgram(QString::fromStdString(launch_.wine));
    process->setArguments({QString::fromStdString(launch_.helper.string())});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), QString::fromStdString(launch_.prefix.string()));
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    process->setProcessEnvironment(environment);
    connect(process, &QProcess::readyReadStandardOutput, this, &WineDriver::ReadOutput);
    connect(process, &QProcess::readyReadStandardError, this, &WineDriver::ReadErrors);
    connect(process, &QProcess::finished, this, [this, process] { OnEnded(process); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            OnEnded(process);
        }
    });
    qCInfo(LogWine, "starting the Wine helper %s in %s", launch_.helper.string().c_str(),
           launch_.prefix.string().c_str());
    runClock_.start();
    process->start(); // last: a program that cannot start may be reported from inside
}

void WineDriver::OnEnded(QProcess* process) {
    if (process != process_) {
        return;
    }
    ReadOutput(); // what it wrote before it ended
    process_ = nullptr;
    process->disconnect(this);
    process->deleteLater();
    firstScan_.stop();
    FailAll("the Wine helper stopped");
    if (stopped_) {
        return;
    }
    const int pause = pause_.Next(runClock_.elapsed());
    qCWarning(LogWine, "the Wine helper stopped (%s); it is started again in %d ms",
              process->error() == QProcess::FailedToStart ? "it could not be started" : "it ended", pause);
    if (!noticed_) {
        noticed_ = true;
        emit Notice(QStringLiteral("The Wine helper stopped; Kestrelite starts it again."));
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
    process->disconnect(this);
    // End of input ends the helper, which then takes its buttons and hooks out; a helper that does not end is
    // killed, and reaped either way, so no process is left for wineserver to wait on.
    process->closeWriteChannel();
    if (!process->waitForFinished(times_.stopWait)) {
        process->kill();
        process->waitForFinished(times_.stopWait);
    }
    delete process;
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
    if (answer.ok) {
        answer.children = std::move(pending.children);
    }
    if (!answer.ok) {
        qCInfo(LogWine, "request %llu failed: %s", static_cast<unsigned long long>(id), answer.reason.c_str());
    }
    pending.done(answer);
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
    const QByteArray text = process_->readAllStandardError().left(MaxErrorLogBytes);
    qCDebug(LogWine, "the Wine helper says: %s", text.constData());
}

void WineDriver::ReadOutput() {
    if (process_ == nullptr) {
        return;
    }
    const QByteArray bytes = process_->readAllStandardOutput();
    lines_.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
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
                    it->second.children.push_back(report);
                }
            } else if constexpr (!std::is_same_v<Report, UnknownLine>) {
                mirror_.Handle(report);
            }
        },
        parsed);
}

} // namespace kestrelite
