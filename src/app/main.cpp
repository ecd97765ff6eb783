// Kestrelite: a notification-area program that runs a local SOCKS4 proxy for a messenger client and keeps
// the user's profile filled with live values.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QDBusConnection>

#include "app/CommandLine.h"
#include "app/ConnectDialogs.h"
#include "core/ReportLimit.h"
#include "dialogs/Dialogs.h"
#include "platform/paths/ProgramFolder.h"
#include "platform/socket/DescriptorLimit.h"
#include "platform/socket/NativeSocketFactory.h"
#include "platform/sysinfo/ProcSystemQuery.h"
#include "platform/window/Desktop.h"
#include "shell/Logging.h"
#include "shell/MainForm.h"
#include "shell/SignalWatcher.h"
#include "shell/SingleInstance.h"

int main(int argc, char** argv) {
    // Every proxied connection takes two descriptors; the usual soft limit of 1024 runs out at a few hundred.
    kestrelite::RaiseDescriptorLimit();
    // Without a display the program still runs its proxy: Qt's offscreen platform stands in for the screen.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kestrelite");
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own options (-platform, -display, ...) were taken by the application object.
    int exitStatus = 0;
    const auto options = kestrelite::ReadCommandLine(QCoreApplication::arguments(), exitStatus);
    if (!options) {
        return exitStatus;
    }
    if (options->verbose) {
        kestrelite::LogVerbosely();
    }

    // A copy with its settings.pro beside it runs from there; an installed one keeps its files in the user's
    // configuration folder and never writes beside the executable.
    const std::filesystem::path executableFolder = QCoreApplication::applicationDirPath().toStdString();
    const std::filesystem::path programFolder = kestrelite::ChooseProgramFolder(executableFolder);
    // A second start of the same folder would only fail to listen: it brings up the running one's profile window
    // instead.
    kestrelite::SingleInstance instance(programFolder);
    if (!instance.Claim()) {
        std::fprintf(stderr, "Kestrelite is already running\n");
        return 1;
    }
    if (programFolder != executableFolder) {
        const auto problem =
            kestrelite::SetUpProgramFolder(programFolder, kestrelite::InstalledDefaultsFolder(executableFolder));
        if (problem) {
            qCWarning(kestrelite::LogSettings, "%s", problem->c_str());
        }
    }

    // The desktop the main object's hooks watch and the HTML editors of the wizard buttons write to.
    kestrelite::Desktop desktop;
    // The machine's own sockets, session bus and system files; they outlive the main object.
    kestrelite::NativeSocketFactory sockets;
    // The proxy serves the user who runs it; another user's connections are closed at once, and said once a minute.
    kestrelite::ReportLimit foreignReports(60000);
    sockets.OnForeignPeer([&](std::uint32_t uid) {
        if (foreignReports.Due(uid, sockets.NowMilliseconds())) {
            qCWarning(kestrelite::LogProxy,
                      "closed a connection from another user (uid %u): the proxy serves the user who runs it only",
                      uid);
        }
    });
    kestrelite::ProcSystemQuery system;
    kestrelite::MainForm form(desktop, {sockets, QDBusConnection::sessionBus(), system}, programFolder,
                              executableFolder);
    // The messenger runs under Wine: its windows come through the helper in its prefix, when there is one.
    const char* searchPath = std::getenv("PATH");
    form.UseWine("wine", searchPath != nullptr ? searchPath : "");
    QObject::connect(&instance, &kestrelite::SingleInstance::ShowRequested, &form,
                     &kestrelite::MainForm::ProfileRequested);
    QObject::connect(&form, &kestrelite::MainForm::Notice,
                     [](const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); });
    kestrelite::Dialogs dialogs(form, desktop);
    kestrelite::ConnectDialogs(form, dialogs);
    kestrelite::SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &kestrelite::SignalWatcher::TerminationRequested, &form,
                     &kestrelite::MainForm::Shutdown);
    form.Start();
    return QApplication::exec();
}
