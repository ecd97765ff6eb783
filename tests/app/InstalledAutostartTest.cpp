// "Run at Startup" of an installed program: its files live in the user's configuration folder, and the start-up
// entry runs the executable from where it is installed, with the program's icon.

#include <filesystem>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/ConnectDialogs.h"
#include "dialogs/Dialogs.h"
#include "dialogs/OptionsDialog.h"
#include "platform/registry/AutostartEntry.h"
#include "platform/registry/Registry.h"
#include "platform/window/Desktop.h"
#include "shell/MainForm.h"
#include "support/FileFixtures.h"
#include "support/NativeServices.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::ReadBytes;
using test::TemporaryFolder;
using test::TemporaryHome;
namespace fs = std::filesystem;

TEST(InstalledAutostart, TheEntryRunsTheInstalledExecutableWithTheProgramsIcon) {
    TemporaryHome home;
    TemporaryFolder bin;
    const fs::path programFolder = home.Root() / "config" / "kestrelite";
    fs::create_directories(programFolder / "quotes");
    Desktop desktop;
    test::NativeServices services;
    MainForm form(desktop, services.Services(), programFolder, bin.Path());
    form.ReadProgramFiles();
    Dialogs dialogs(form, desktop);
    ConnectDialogs(form, dialogs);
    dialogs.ShowOptions();
    ASSERT_NE(dialogs.Options(), nullptr);
    QCheckBox* runAtStartup = dialogs.Options()->findChild<QCheckBox*>("ras");
    ASSERT_NE(runAtStartup, nullptr);

    runAtStartup->click();
    EXPECT_EQ(GetRegString(RegistryRoot::CurrentUser, AutostartKey, AutostartValueName),
              (bin.Path() / "kestrelite").string());
    EXPECT_EQ(ReadBytes(home.Root() / "config" / "autostart" / "kestrelite.desktop"),
              "[Desktop Entry]\nType=Application\nName=Kestrelite\nIcon=kestrelite\nExec=\"" +
                  (bin.Path() / "kestrelite").string() + "\"\nX-GNOME-Autostart-enabled=true\n");
    dialogs.Options()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace kestrelite
