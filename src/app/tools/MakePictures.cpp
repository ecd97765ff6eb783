// Draws the program's pictures: the icon file of the desktop entry, and a screenshot of each window, the icon's
// looks and its menu for the user guide. Usage: kestrelite_pictures ICON.png SCREENSHOT-FOLDER (with
// QT_SCALE_FACTOR=2 for the pictures of a screen at 2x).
// The dialogs run over a sample program folder and HOME in temporary folders, on the offscreen platform.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include "app/ConnectDialogs.h"
#include "dialogs/Dialogs.h"
#include "platform/socket/NativeSocketFactory.h"
#include "platform/sysinfo/ProcSystemQuery.h"
#include "platform/window/Desktop.h"
#include "shell/MainForm.h"
#include "shell/ProgramIcon.h"
#include "shell/TrayIcon.h"

namespace {

// The sample text shown in the profile window and written into the fake ATE control; its %-tokens
// are filled from the running main object.
constexpr const char* SampleProfile = "<html><body><b>Now playing:</b> %wt (%wl)<br>\r\n"
                                      "<i>%rq</i><br>\r\nUp for %up on %sos</body></html>";

// Binary mode keeps the CRLF line ends exactly as written; a failed write is not reported.
void WriteFile(const std::filesystem::path& path, const char* text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Returns false after reporting the path, so main can keep saving the other pictures and fail only
// at the end.
bool Save(QWidget& window, const QDir& folder, const QString& name) {
    // Lets pending layout and paint events run, so grab() captures the finished window and not a
    // half-drawn one.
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
    // A platform given by the caller is kept; otherwise the pictures are drawn without a display.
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

    // Both temporary folders are removed when main returns.
    QTemporaryDir home;
    QTemporaryDir program;
    if (!home.isValid() || !program.isValid() || !shots.mkpath(".")) {
        std::fprintf(stderr, "cannot make the folders\n");
        return 1;
    }
    // Keep the registry store and the start-up entry away from the user's own.
    const QByteArray homePath = QFile::encodeName(home.path());
    // Set before the desktop and main object are built, so those objects pick up the temporary
    // paths.
    setenv("HOME", homePath.constData(), 1);
    setenv("XDG_CONFIG_HOME", (homePath + "/config").constData(), 1);
    setenv("XDG_CACHE_HOME", (homePath + "/cache").constData(), 1);
    const std::filesystem::path folder = program.path().toStdString();
    std::filesystem::create_directories(folder / "quotes");
    // Sample files in the program folder's own line-based formats, so that the windows have
    // something to show.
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
    // Started, so that the windows show live values (and the proxy listens on 1080 when that port is free).
    form.Start();
    QElapsedTimer started;
    started.start();
    // Waits at most 5 seconds, in 50 ms slices of event processing, until the main object has a
    // value for %sos, so the screenshots show filled tokens.
    while (form.TokenValue("%sos").empty() && started.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The callback given here returns -1 at once and leaves its array of 16 values untouched.
    kestrelite::Dialogs dialogs(form, desktop,
                                [](QWidget*, std::int32_t, std::array<std::int32_t, 16>&) { return -1; });
    kestrelite::ConnectDialogs(form, dialogs);

    bool saved = true;
    dialogs.ShowOptions();
    // The tab widget is found by its object name; the indexes 0 to 3 follow the order of the four
    // file names.
    auto* tabs = dialogs.Options()->findChild<QTabWidget*>("Tabs");
    const char* pages[] = {"options-main.png", "options-profile.png", "options-counter.png", "options-about.png"};
    for (int page = 0; page < 4; ++page) {
        tabs->setCurrentIndex(page);
        saved &= Save(*dialogs.Options(), shots, pages[page]);
    }
    dialogs.ShowProfile();
    // The preview box is found by its object name "previewinput" and filled with the sample before
    // the grab.
    dialogs.Profile()->findChild<QPlainTextEdit*>("previewinput")->setPlainText(SampleProfile);
    saved &= Save(*dialogs.Profile(), shots, "profile-window.png");

    // The icon's two looks at the sizes trays use, and its menu.
    QPixmap looks(QSize(2 * (16 + 22 + 24 + 32 + 48) + 11 * 8, 48 + 16) * app.devicePixelRatio());
    looks.setDevicePixelRatio(app.devicePixelRatio());
    looks.fill(QColor(0x2b, 0x2b, 0x2b));
    QPainter painter(&looks);
    int x = 8;
    for (const auto look : {kestrelite::IconLook::Listening, kestrelite::IconLook::NotListening}) {
        for (const int side : {16, 22, 24, 32, 48}) {
            // 8 + 48 - side aligns every icon's bottom edge at y = 56; a 16-pixel icon starts at y
            // = 40.
            painter.drawPixmap(x, 8 + 48 - side,
                               kestrelite::ProgramIcon(look).pixmap(QSize(side, side), app.devicePixelRatio()));
            x += side + 8;
        }
        // With the last gap of the first look this makes 16 between the two looks.
        x += 8;
    }
    painter.end();
    saved &= looks.save(shots.filePath("tray-icons.png"));
    kestrelite::TrayIcon tray(QDBusConnection::sessionBus());
    // Popping the menu up makes it lay itself out, so the grab that follows has its real size.
    tray.SystemMenu().popup(QPoint(0, 0));
    saved &= Save(tray.SystemMenu(), shots, "tray-menu.png");
    // The same icon in a panel, with its menu open below it, as a desktop shows them.
    const QPixmap menu = tray.SystemMenu().grab();
    const QSize menuSize = menu.deviceIndependentSize().toSize();
    constexpr int PanelHeight = 28;
    const int width = menuSize.width() + 120;
    // The panel strip, 4 pixels of space, the menu and 12 pixels of margin below it; 120 extra
    // pixels of width leave room for the clock text.
    QPixmap scene(QSize(width, PanelHeight + 4 + menuSize.height() + 12) * app.devicePixelRatio());
    scene.setDevicePixelRatio(app.devicePixelRatio());
    scene.fill(QColor(0x4a, 0x6d, 0x8c));
    QPainter panel(&scene);
    panel.fillRect(0, 0, width, PanelHeight, QColor(0x2b, 0x2b, 0x2b));
    panel.setPen(Qt::white);
    panel.drawText(QRect(0, 0, width - 10, PanelHeight), Qt::AlignRight | Qt::AlignVCenter, "12:00");
    // (28 - 22) / 2 = 3 centres the 22-pixel icon in the 28-pixel panel.
    panel.drawPixmap(12, (PanelHeight - 22) / 2,
                     kestrelite::ProgramIcon().pixmap(QSize(22, 22), app.devicePixelRatio()));
    panel.drawPixmap(12, PanelHeight + 4, menu);
    panel.end();
    saved &= scene.save(shots.filePath("tray.png"));
    tray.SystemMenu().hide();

    dialogs.ShowQuoteEditor();
    saved &= Save(*dialogs.QuoteEditorWindow(), shots, "quote-editor.png");
    dialogs.ShowSpecialCharacters();
    saved &= Save(*dialogs.SpecialCharactersWindow(), shots, "special-characters.png");

    // Builds a small window tree on the desktop (a wizard, its page, an ATE window and its
    // control) holding the sample profile, then adds a button to the wizard.
    const auto wizard = desktop.AddWindow("#32770", "Create a Profile");
    const auto page = desktop.AddWindow("#32770", "Create a Profile - More Info", wizard);
    const auto ate = desktop.AddWindow("WndAte32Class", "ATE", page);
    const auto control = desktop.AddWindow("Ate32Class", "", ate);
    desktop.SetWindowText(control, SampleProfile);
    const auto button = desktop.CreateButton(wizard, "Kestrelite", kestrelite::WindowRect{});
    // Emitting the request goes through the wiring made by ConnectDialogs, which opens the
    // button's HTML editor.
    emit form.EditorRequested(button);
    saved &= Save(*dialogs.Editors().EditorOf(button), shots, "html-editor.png");
    // Exit status 1 when any picture failed to save; every picture is still attempted.
    return saved ? 0 : 1;
}
