// Draws the program's pictures: the icon file of the desktop entry, and a screenshot of each dialog for the
// user guide. Usage: kestrelite_pictures ICON.png SCREENSHOT-FOLDER
// The dialogs run over a sample program folder and HOME in temporary folders, on the offscreen platform.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

#include "app/ConnectDialogs.h"
#include "dialogs/Dialogs.h"
#include "platform/socket/NativeSocketFactory.h"
#include "platform/sysinfo/ProcSystemQuery.h"
#include "platform/window/Desktop.h"
#include "shell/MainForm.h"
#include "shell/ProgramIcon.h"

namespace {

void WriteFile(const std::filesystem::path& path, const char* text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool Save(QWidget& window, const QDir& folder, const QString& name) {
    QCoreApplication::processEvents();
    const QString path = folder.filePath(name);
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", QFile::encodeName(path).constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ICON.png SCREENSHOT-FOLDER\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString iconPath = QString::fromLocal8Bit(argv[1]);
    const QDir shots(QString::fromLocal8Bit(argv[2]));
    if (!kestrelite::ProgramIcon().pixmap(256, 256).save(iconPath)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }

    QTemporaryDir home;
    QTemporaryDir program;
    if (!home.isValid() || !program.isValid() || !shots.mkpath(".")) {
        std::fprintf(stderr, "cannot make the folders\n");
        return 1;
    }
    // Keep the registry store and the start-up entry away from the user's own.
    const QByteArray homePath = QFile::encodeName(home.path());
    setenv("HOME", homePath.constData(), 1);
    setenv("XDG_CONFIG_HOME", (homePath + "/config").constData(), 1);
    setenv("XDG_CACHE_HOME", (homePath + "/cache").constData(), 1);
    const std::filesystem::path folder = program.path().toStdString();
    std::filesystem::create_directories(folder / "quotes");
    WriteFile(folder / "settings.pro", "1\r\n16711680\r\n1\r\n0\r\n0\r\n1\r\n1080\r\n0\r\nSample.txt\r\n");
    WriteFile(folder / "counter.pro", "0|12/24/2026 6:00:00 PM\r\n1|1/1/2027\r\n\r\n");
    WriteFile(folder / "quotes" / "Sample.txt",
              "Talk is cheap. Show me the code.\r\nSimplicity is prerequisite for reliability.\r\n"
              "Premature optimization is the root of all evil.\r\n");
    WriteFile(folder / "quotes" / "Songs.txt", "Here comes the sun\r\n");

    kestrelite::Desktop desktop;
    kestrelite::NativeSocketFactory sockets;
    kestrelite::ProcSystemQuery system;
    kestrelite::MainForm form(desktop, {sockets, QDBusConnection::sessionBus(), system}, folder);
    form.ReadProgramFiles();
    kestrelite::Dialogs dialogs(form, desktop,
                                [](QWidget*, std::int32_t, std::array<std::int32_t, 16>&) { return -1; });
    kestrelite::ConnectDialogs(form, dialogs);

    bool saved = true;
    dialogs.ShowOptions();
    auto* tabs = dialogs.Options()->findChild<QTabWidget*>("Tabs");
    const char* pages[] = {"options-main.png", "options-profile.png", "options-counter.png", "options-about.png"};
    for (int page = 0; page < 4; ++page) {
        tabs->setCurrentIndex(page);
        saved &= Save(*dialogs.Options(), shots, pages[page]);
    }
    dialogs.ShowQuoteEditor();
    saved &= Save(*dialogs.QuoteEditorWindow(), shots, "quote-editor.png");
    dialogs.ShowSpecialCharacters();
    saved &= Save(*dialogs.SpecialCharactersWindow(), shots, "special-characters.png");

    const auto wizard = desktop.AddWindow("#32770", "Create a Profile");
    const auto page = desktop.AddWindow("#32770", "Create a Profile - More Info", wizard);
    const auto ate = desktop.AddWindow("WndAte32Class", "ATE", page);
    const auto control = desktop.AddWindow("Ate32Class", "", ate);
    desktop.SetWindowText(control, "<html><body><b>Now playing:</b> %wt (%wl)<br>\r\n"
                                   "<i>%rq</i><br>\r\nUp for %up on %sos</body></html>");
    const auto button = desktop.CreateButton(wizard, "Kestrelite", kestrelite::WindowRect{});
    emit form.EditorRequested(button);
    saved &= Save(*dialogs.Editors().EditorOf(button), shots, "html-editor.png");
    return saved ? 0 : 1;
}
