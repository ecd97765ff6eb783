#include "shell/Pause.h"

#include <QEventLoop>
#include <QTimer>

namespace kestrelite {

void Pause(double seconds) {
    if (seconds <= 0) {
        return;
    }
    // QTimer measures on the monotonic clock, so a change of the wall clock (midnight, a time sync) neither
    // shortens nor lengthens the wait.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace kestrelite
