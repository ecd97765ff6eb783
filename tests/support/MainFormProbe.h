#pragma once

// What the main object's tests look at inside it: its worker, which a test may hold busy or hold up as a slow disk
// would, its icon timer and its win timer, which a test moves on the socket factory's clock, its proxy, its profile
// engine and its tray icon.

#include "platform/socket/SocketTimer.h"
#include "platform/worker/Worker.h"
#include "profile/ProfileEngine.h"
#include "proxy/Ots.h"
#include "shell/MainForm.h"

namespace kestrelite {

struct MainFormProbe {
    static Worker& FormWorker(MainForm& form) { return form.FormThread; }
    static SocketTimer& IconrTimer(MainForm& form) { return *form.iconr_; }
    static const SocketTimer& WinTimer(const MainForm& form) { return *form.win_; }
    static const Ots& Proxy(const MainForm& form) { return form.ots_; }
    static const ProfileEngine& Profiles(const MainForm& form) { return form.profiles_; }
    static const TrayIcon& Tray(const MainForm& form) { return form.tray_; }
};

} // namespace kestrelite
