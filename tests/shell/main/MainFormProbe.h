#pragma once

// What the main object's tests look at inside it: its worker, which a test may hold busy, its icon timer,
// which a test speeds up and stops, its win timer and its proxy.

#include <QTimer>

#include "platform/worker/Worker.h"
#include "proxy/Ots.h"
#include "shell/MainForm.h"

namespace kestrelite {

struct MainFormProbe {
    static Worker& FormWorker(MainForm& form) { return form.FormThread; }
    static QTimer& IconrTimer(MainForm& form) { return form.iconr_; }
    static const QTimer& WinTimer(const MainForm& form) { return form.win_; }
    static const Ots& Proxy(const MainForm& form) { return form.ots_; }
};

} // namespace kestrelite
