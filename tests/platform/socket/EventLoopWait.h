#pragma once

// Test helpers for code that runs on the Qt event loop: one QCoreApplication per test program, and a bounded wait
// that runs the loop until a condition holds.

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace kestrelite {

/// Creates the program's QCoreApplication on first use.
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

} // namespace kestrelite
