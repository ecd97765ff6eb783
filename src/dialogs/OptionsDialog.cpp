/*
 * Builds the options window as four tabs over a status line with Apply and Cancel. It loads the
 * program's settings into a working copy and its controls, and on Apply pushes the edited
 * settings, Wine choices and messenger ports back through ProgramControl. An invalid port, prefix
 * or program entry keeps the value in use; it gets a mark whose tool tip gives the reason, plus a
 * message on the Main tab, which is brought to the front. Listening, counters and the start-up
 * entry act at once rather than waiting for Apply. After every message change FitToContents runs,
 * so the fixed-size window grows to show it.
 */
#include "dialogs/OptionsDialog.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "core/ProgramTitle.h"
#include "dialogs/CounterInput.h"
#include "dialogs/NamedButton.h"
#include "platform/registry/AutostartEntry.h"
#include "platform/registry/Registry.h"
#include "platform/wine/WinePrefix.h"
#include "profile/Addresses.h"
#include "core/Numbers.h"
#include "shell/ProgramIcon.h"

namespace kestrelite {
namespace {

// The window's width when no text needs more; FitToContents never goes below it.
constexpr int DesignedWidth = 358;

bool AutostartEntryExists() {
    return GetRegString(RegistryRoot::CurrentUser, AutostartKey, AutostartValueName).has_value();
}

} // namespace

OptionsDialog::OptionsDialog(ProgramControl& program, ColorPicker pickColor, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      program_(program), pickColor_(std::move(pickColor)) {
    setObjectName("options");
    setWindowTitle(ProgramTitle);
    setWindowIcon(ProgramIcon());
    // The dialog deletes itself when closed, whether by Cancel, Escape or the title bar, so an
    // owner must hold it through a guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("Tabs");
    tabs_->addTab(BuildMainPage(), "&Main");
    tabs_->addTab(BuildProfilePage(), "Pro&file");
    tabs_->addTab(BuildCounterPage(), "Cou&nter");
    tabs_->addTab(BuildAboutPage(), "A&bout");

    status_ = new QLabel(this);
    status_->setObjectName("status");
    status_->setWordWrap(true);
    status_->hide();
    auto* apply = Button("apply", " &Apply ", this);
    auto* cancel = Button("cancel", " &Cancel ", this);
    connect(apply, &QPushButton::clicked, this, &OptionsDialog::Apply);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addStretch();
    bottom->addWidget(apply);
    bottom->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(tabs_);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    // The caption shows what the button would do next: Stop while the program listens.
    onoff_->setText(program_.Listening() == 1 ? StopCaption : StartCaption);
    FillCounterList();
    tabs_->setCurrentIndex(0);
    // The controls edit working_; nothing reaches the program until Apply, except where a switch
    // acts at once.
    working_ = program_.CurrentSettings();
    port_->setText(QString::fromStdString(working_.Port));
    // "Run at Startup" shows the start-up entry as it is, whatever settings.pro says: the user may have removed
    // it, or a Cancel may have dropped the setting of a switch that already acted. An entry that is there is
    // written again, so that it runs the program from where it is now.
    const bool runsAtStartup = AutostartEntryExists();
    if (runsAtStartup) {
        WriteAutostartEntry(program_.ExecutableFolder());
    }
    ras_->setChecked(runsAtStartup);
    // The working copy follows the entry, so Apply saves what the box shows.
    working_.RunAtStartup = runsAtStartup ? 1 : 0;
    rh_->setChecked(working_.RebuildHtml == 1);
    cl_->setChecked(working_.ColorLinks == 1);
    scolor_->SetColor(working_.LinkColor);
    cp_->setChecked(working_.CenterProfile == 1);
    ap_->setChecked(working_.Advertise == 1);
    rid_->setChecked(working_.ReadID3 == 1);
    winePrefix_->setText(QString::fromStdString(program_.CurrentWineChoices().Prefix));
    messengerProgram_->setText(QString::fromStdString(program_.CurrentWineChoices().MessengerProgram));

    ShowListeningPort();
    // The window is fitted before it is centred, so the centre comes from its final size.
    FitToContents();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void OptionsDialog::FitToContents() {
    // The designed width unless the texts need more; wrapped notes then take the height they need there. The
    // window only grows: a window that shrank under the mouse would make the next click miss.
    // A message shown or hidden deep in a page reaches this layout one event at a time; take them all now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QLayout* whole = layout();
    whole->activate();
    // Including fixedWidth_ keeps an earlier, wider width. For example, with a designed width of
    // 358 and a minimum of 410 after a long message, the window becomes 410 wide and stays that
    // wide after the message hides.
    const int width = std::max({DesignedWidth, whole->totalMinimumSize().width(), fixedWidth_});
    // With wrapped labels the height follows from the chosen width; otherwise the layout's
    // preferred height is used.
    const int height = whole->hasHeightForWidth() ? whole->totalHeightForWidth(width) : whole->totalSizeHint().height();
    fixedWidth_ = width;
    fixedHeight_ = std::max({height, whole->totalMinimumSize().height(), fixedHeight_});
    setFixedSize(fixedWidth_, fixedHeight_);
}

void OptionsDialog::FillCounterList() {
    clist_->clear();
    const Counters& counters = program_.CurrentCounters();
    // Entry 0 is not listed. Numbering starts at 1, so the line for counters[1] reads "%c1=...".
    for (std::size_t i = 1; i < counters.size(); ++i) {
        clist_->addItem(QString::fromStdString(CounterLine(static_cast<std::int16_t>(i), counters[i])));
    }
}

void OptionsDialog::ShowSaveResult(bool saved, const QString& what) {
    status_->setText(saved ? QString() : what);
    status_->setVisible(!saved);
    FitToContents();
}

void OptionsDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Buttons outside a QDialog leave Enter to their window; the one with the focus is the one meant, and the
        // new counter's boxes mean Add.
        if (focusWidget() == cdates_ || focusWidget() == ctimes_) {
            AddCounterFromInput();
        } else if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
                   button != nullptr && !qobject_cast<QCheckBox*>(button)) {
            button->click();
        } else {
            Apply();
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void OptionsDialog::SwitchRunAtStartup(bool on) {
    if (on) {
        // The entry is written or removed at once, not on Apply.
        WriteAutostartEntry(program_.ExecutableFolder());
    } else {
        RemoveAutostartEntry();
    }
    working_.RunAtStartup = on ? 1 : 0;
}

void OptionsDialog::Apply() {
    Settings applied = working_;
    // The quote editor may have chosen another list while this dialog was open; its choice stands.
    applied.QuoteList = program_.CurrentSettings().QuoteList;
    // AppliedPort falls back to the stored port when the box holds no valid one, and shows why.
    applied.Port = AppliedPort();
    // The new settings go in before the refresh, which reads the song as they say (the file's tags or not).
    const bool settingsSaved = program_.ChangeSettings(applied);
    // The Wine choices and the ports are still tried when the settings failed to save.
    const bool wineSaved = ApplyWineChoices();
    const bool portsSaved = ApplyMessengerPorts();
    // MoveListener acts only when the program already listens on another port and the applied port
    // is valid.
    MoveListener(applied.Port);
    program_.Refresh();
    // Only the first failure, in the order settings, Wine, ports, gets its message. With both Wine
    // and ports failing, the Wine message shows.
    ShowSaveResult(settingsSaved && wineSaved && portsSaved,
                   !settingsSaved ? QStringLiteral("The settings could not be saved to settings.pro.")
                   : !wineSaved   ? QStringLiteral("The Wine choices could not be saved to wine.ini.")
                                  : QStringLiteral("The messenger ports could not be saved to messenger.ini."));
    // This runs last, so the note compares the stored port with the port listened on after any
    // move.
    ShowListeningPort();
}

std::string OptionsDialog::AppliedPort() {
    const QString port = port_->text().trimmed();
    // A port the next start could not listen on would leave the program doing nothing; empty means "do not
    // listen" and stays allowed.
    if (port.isEmpty() || ParsePort(port.toStdString())) {
        Mark(portMark_, std::nullopt);
        portError_->hide();
        return port.toStdString();
    }
    const std::string kept = program_.CurrentSettings().Port;
    const QString reason =
        QStringLiteral("\"%1\" is not a port: give a whole number from 1 to 65535, or nothing not to listen. %2")
            .arg(port, kept.empty()
                           ? QStringLiteral("No port is kept for the next start.")
                           : QStringLiteral("The next start keeps port %1.").arg(QString::fromStdString(kept)));
    Mark(portMark_, reason);
    portError_->setText(reason);
    portError_->show();
    tabs_->setCurrentIndex(0);
    // The returned port is what Apply saves, so an invalid entry never replaces the stored one;
    // the box still shows what was typed.
    return kept;
}

void OptionsDialog::MoveListener(const std::string& port) {
    const std::uint16_t now = program_.ListeningPort();
    const auto wanted = ParsePort(port);
    // Nothing moves when not listening (0), when the new port is empty or invalid, or when it is
    // the same port. Listening on 80 with "8080" applied calls StartListening for 8080.
    if (now == 0 || !wanted || *wanted == now) {
        return;
    }
    std::string error;
    if (program_.StartListening(port, error)) {
        listenError_->hide();
        return;
    }
    // On failure the message names the old port, and the Main tab shows the error.
    listenError_->setText(QStringLiteral("Still listening on %1: %2").arg(now).arg(QString::fromStdString(error)));
    listenError_->show();
    tabs_->setCurrentIndex(0);
}

bool OptionsDialog::ApplyWineChoices() {
    // Each box on its own: a path that leads nowhere keeps the choice in use, and the box says why.
    const WineChoices before = program_.CurrentWineChoices();
    WineChoices wine = before;
    const std::optional<QString> prefixProblem = PrefixProblem();
    const std::optional<QString> programProblem = ProgramProblem();
    if (!prefixProblem) {
        wine.Prefix = winePrefix_->text().toStdString();
    }
    if (!programProblem) {
        wine.MessengerProgram = messengerProgram_->text().toStdString();
    }
    Mark(prefixMark_, prefixProblem);
    Mark(programMark_, programProblem);
    QStringList problems;
    for (const auto& problem : {prefixProblem, programProblem}) {
        if (problem) {
            problems << *problem;
        }
    }
    wineError_->setText(problems.join(QLatin1Char(' ')));
    wineError_->setVisible(!problems.isEmpty());
    if (!problems.isEmpty()) {
        tabs_->setCurrentIndex(0);
    }
    // wine.ini appears only once the user makes a choice.
    return wine == before || program_.ChangeWineChoices(wine);
}

void OptionsDialog::Mark(QAction* mark, const std::optional<QString>& reason) {
    mark->setToolTip(reason.value_or(QString()));
    mark->setVisible(reason.has_value());
}

std::optional<QString> OptionsDialog::PrefixProblem() const {
    const QString prefix = winePrefix_->text();
    if (prefix.isEmpty() || IsWinePrefix(prefix.toStdString())) {
        return std::nullopt;
    }
    const std::string kept = program_.CurrentWineChoices().Prefix;
    return QStringLiteral("\"%1\" is not a Wine prefix: give the full path of a folder that holds system.reg or "
                          "user.reg (such as ~/.wine), or nothing to find it. %2")
        .arg(prefix, kept.empty() ? QStringLiteral("The prefix is still found.")
                                  : QStringLiteral("The prefix stays %1.").arg(QString::fromStdString(kept)));
}

std::optional<QString> OptionsDialog::ProgramProblem() const {
    const QString program = messengerProgram_->text();
    std::error_code error;
    // Both checks are needed: a relative path is refused even when such a file exists under the
    // working folder. The error_code overload of is_regular_file makes an unreadable path count as
    // missing instead of throwing.
    if (program.isEmpty() || (std::filesystem::path(program.toStdString()).is_absolute() &&
                              std::filesystem::is_regular_file(program.toStdString(), error))) {
        return std::nullopt;
    }
    const std::string kept = program_.CurrentWineChoices().MessengerProgram;
    return QStringLiteral("\"%1\" is not a file: give the full path of the messenger's .exe, or nothing to take "
                          "it from the prefix's registry. %2")
        .arg(program, kept.empty() ? QStringLiteral("The program still comes from the registry.")
                                   : QStringLiteral("The program stays %1.").arg(QString::fromStdString(kept)));
}

void OptionsDialog::BrowsePrefix() {
    // Prefixes are mostly hidden folders in the home folder (~/.wine).
    auto* picker = new QFileDialog(this, QStringLiteral("Wine prefix"),
                                   winePrefix_->text().isEmpty() ? QDir::homePath() : winePrefix_->text());
    picker->setObjectName("wineprefixpicker");
    picker->setFileMode(QFileDialog::Directory);
    picker->setOption(QFileDialog::ShowDirsOnly);
    // Hidden folders are added to the filter; otherwise ~/.wine would not be listed.
    picker->setFilter(picker->filter() | QDir::Hidden);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // Only a chosen folder replaces the box's text; closing the picker leaves the text as it was.
    connect(picker, &QFileDialog::fileSelected, winePrefix_, &QLineEdit::setText);
    // open() shows the picker window-modal and returns at once; the picker deletes itself when
    // closed.
    picker->open();
}

void OptionsDialog::BrowseMessengerProgram() {
    auto* picker = new QFileDialog(this, QStringLiteral("Messenger program"), messengerProgram_->text(),
                                   QStringLiteral("Programs (*.exe *.EXE);;All files (*)"));
    picker->setObjectName("messengerpicker");
    picker->setFileMode(QFileDialog::ExistingFile);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QFileDialog::fileSelected, messengerProgram_, &QLineEdit::setText);
    picker->open();
}

void OptionsDialog::ShowListeningPort() {
    const std::uint16_t now = program_.ListeningPort();
    // The note appears only when the listener runs on a port other than the stored one. For
    // example, the stored port is "80" while the program still listens on 8080 after a failed
    // move.
    const bool differs = now != 0 && ParsePort(program_.CurrentSettings().Port) != now;
    listenPort_->setText(differs ? QStringLiteral("listening on %1 now").arg(now) : QString());
    listenPort_->setVisible(differs);
}

void OptionsDialog::StartOrStop() {
    // The caption holds the state: any caption but Start means the program is listening, so the
    // click stops it.
    if (onoff_->text() != StartCaption) {
        program_.StopListening();
        onoff_->setText(StartCaption);
        listenError_->hide();
        ShowListeningPort();
        FitToContents();
        return;
    }
    std::string error;
    // Listening starts on the box's text as typed, not on the applied setting.
    if (program_.StartListening(port_->text().toStdString(), error)) {
        onoff_->setText(StopCaption);
        listenError_->hide();
    } else {
        listenError_->setText(QStringLiteral("Not listening: %1").arg(QString::fromStdString(error)));
        listenError_->show();
    }
    ShowListeningPort();
    FitToContents();
}

void OptionsDialog::AddCounterFromInput() {
    const auto target = ParseCounterInput(cdates_->text().toStdString(), ctimes_->text().toStdString());
    // Input that fails any shape check is ignored without a message.
    if (!target) {
        return;
    }
    const bool saved = program_.AddCounter(*target, cd_->isChecked() ? 1 : 0);
    ShowSaveResult(saved, QStringLiteral("The counters could not be saved to counter.pro."));
    // The check box is cleared after each add, saved or not, so each new counter starts unchecked.
    cd_->setChecked(false);
    FillCounterList();
}

void OptionsDialog::RemoveSelectedCounter() {
    const QList<QListWidgetItem*> selected = clist_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // Only the first selected line is used. Its number is read back out of the "%cN=" text rather
    // than taken from its row.
    const auto number = CounterNumberOfLine(selected.front()->text().toStdString());
    if (!number) {
        return;
    }
    const bool saved = program_.RemoveCounter(*number);
    ShowSaveResult(saved, QStringLiteral("The counters could not be saved to counter.pro."));
    FillCounterList();
}

void OptionsDialog::ChooseColor() {
    // With an empty picker no colour can be chosen here, and the click does nothing.
    if (!pickColor_) {
        return;
    }
    const std::int32_t color = pickColor_(this, scolor_->Color(), customColors_);
    // -1 is the picker's cancel value. Either way, the custom colours it changed stay in
    // customColors_ for the next pick.
    if (color != -1) {
        scolor_->SetColor(color);
        // Only the working copy changes; the colour reaches the settings on Apply.
        working_.LinkColor = color;
    }
}

void OptionsDialog::OpenSite() {
    const QString address = QString::fromLatin1(SiteAddress.data(), static_cast<qsizetype>(SiteAddress.size()));
    const bool opened = QDesktopServices::openUrl(QUrl(address));
    // On failure the address itself is shown, so the user can open it by hand.
    siteError_->setText(opened ? QString()
                               : QStringLiteral("No web browser could be opened. The address: %1").arg(address));
    siteError_->setVisible(!opened);
    FitToContents();
}

} // namespace kestrelite
