#pragma once

// What the main object's tests look at inside it: its worker, which a test may hold busy or hold up as a slow disk
// would, its icon timer, which a test speeds up and stops, its win timer, its proxy, its profile engine, its tray
// icon, and the machine whose system values it reads.

#include <filesystem>

#include <QTimer>

#include "platform/worker/Worker.h"
#include "profile/ProfileEngine.h"
#include "proxy/Ots.h"
#include "shell/MainForm.h"

namespace kestrelite {

struct MainFormProbe {
    static Worker& FormWorker(MainForm& form) { return form.FormThread; }
    static QTimer& IconrTimer(MainForm& form) { return form.iconr_; }
    static const QTimer& WinTimer(const MainForm& form) { return form.win_; }
    static const Ots& Proxy(const MainForm& form) { return form.ots_; }
    static const ProfileEngine& Profiles(const MainForm& form) { return form.profiles_; }
    static const TrayIcon& Tray(const MainForm& form) { return form.tray_; }
    /// Points the system values at a fixture machine; before Start.
    static void SetSystemRoot(MainForm& form, std::filesystem::path root) { form.systemRoot_ = std::move(root); }
};

} // namespace kestrelite
