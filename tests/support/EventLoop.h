#pragma once

// Helpers for tests of code that runs on the Qt event loop: a QCoreApplication when the test program has none,
// and bounded waits that keep the loop running, so objects in the same process go on working.

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace kestrelite::test {

/// Creates the program's QCoreApplication on first use, unless its main() made an application already.
inline void EnsureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "kestrelite-test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

/// Runs the event loop until done() is true or timeoutMs has passed; returns done().
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick; // wakes the loop, so the condition is looked at even when no event comes
    tick.start(5);
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

/// Runs the event loop for ms milliseconds.
inline void RunFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    WaitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

} // namespace kestrelite::test
