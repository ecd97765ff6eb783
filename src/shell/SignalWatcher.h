#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace kestrelite {

/// Turns SIGINT and SIGTERM into a Qt signal on the event loop, so the shut-down runs as an ordinary handler.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void TerminationRequested();

private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kestrelite
