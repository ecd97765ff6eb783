// The four pages of the options dialog: their controls and layouts, and what each control is wired to.

#include "dialogs/OptionsDialog.h"

#include <algorithm>

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "core/ProgramTitle.h"
#include "dialogs/LogoPicture.h"
#include "dialogs/NamedButton.h"
#include "platform/wine/WinePrefix.h"

namespace kestrelite {
namespace {

// The number only forms the object name: Frame(5, ...) is named "Frame5". It plays no part in
// layout or order.
QGroupBox* Frame(int number, const char* caption, QWidget* parent) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QStringLiteral("Frame%1").arg(number));
    return frame;
}

// Named like Frame: Label(3, ...) is "Label3". The caption is a QString so that built text, such
// as the About page's notice, can be passed.
QLabel* Label(int number, const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("Label%1").arg(number));
    return label;
}

/// A warning sign at the end of the box, hidden until Apply refuses the box's text; its tip says why.
QAction* WarningMark(QLineEdit* box) {
    // QLineEdit::addAction puts the icon inside the box at its end and returns an action that the
    // box owns. It starts hidden so that only Mark shows it.
    QAction* mark =
        box->addAction(box->style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::TrailingPosition);
    // The name comes from the box's name, so the box must be named before this call: "port" gives
    // "portMark".
    mark->setObjectName(box->objectName() + QStringLiteral("Mark"));
    mark->setVisible(false);
    return mark;
}

} // namespace

// The box is made without a parent and gets one when a layout places it. Toggling writes 1 or 0
// into the given int16 field of working_ through the pointer to member. For example, checking the
// box made with &Settings::RebuildHtml sets working_.RebuildHtml to 1. toggled fires on setChecked
// too whenever the state changes, so filling the boxes from the settings writes the same values
// back into working_.
QCheckBox* OptionsDialog::SettingBox(const char* name, const char* caption, std::int16_t Settings::*field) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) { working_.*field = on ? 1 : 0; });
    return box;
}

// Assigns port_, onoff_, listenError_, listenPort_, portError_, portMark_, ras_ and, through the
// helpers it calls, the messenger and Wine members. Apply, StartOrStop and the constructor read
// these, so the page must be built before they run.
QWidget* OptionsDialog::BuildMainPage() {
    auto* page = new QWidget;
    page->setObjectName("page0");
    auto* connection = Frame(0, "Connection", page);
    port_ = new QLineEdit(connection); // filled from the settings when the dialog opens
    port_->setObjectName("port");
    port_->setMinimumWidth(60);
    port_->setMaximumWidth(90);
    // The button starts with the Start caption; StartOrStop changes it to Stop only once listening
    // has really started.
    onoff_ = Button("onoff", StartCaption, connection);
    connect(onoff_, &QPushButton::clicked, this, &OptionsDialog::StartOrStop);
    listenError_ = new QLabel(connection);
    listenError_->setObjectName("listenError");
    listenError_->setWordWrap(true);
    listenError_->hide();
    // Beside the port box while the listener runs on another port than the box's saved one.
    listenPort_ = new QLabel(connection);
    listenPort_->setObjectName("listenPort");
    listenPort_->hide();
    // Stays hidden until AppliedPort refuses the box's text and gives the reason.
    portError_ = new QLabel(connection);
    portError_->setObjectName("portError");
    portError_->setWordWrap(true);
    portError_->hide();
    auto* portLabel = Label(0, "&Port:", connection);
    portLabel->setBuddy(port_);
    portMark_ = WarningMark(port_);
    auto* row = new QHBoxLayout;
    row->addWidget(portLabel);
    row->addWidget(port_);
    row->addWidget(onoff_);
    row->addWidget(listenPort_);
    row->addStretch();
    auto* connectionLayout = new QVBoxLayout(connection);
    connectionLayout->addLayout(row);
    connectionLayout->addWidget(listenError_);
    connectionLayout->addWidget(portError_);
    // BuildMessengerPortsRow creates messengerPortsError_, so it must run before the next line
    // adds that label; in the other order a null widget would be added.
    connectionLayout->addLayout(BuildMessengerPortsRow(connection));
    connectionLayout->addWidget(messengerPortsError_);

    ras_ = new QCheckBox("&Run at Startup", page);
    ras_->setObjectName("ras");
    // clicked, unlike toggled, is emitted only by the user, so setting the check state from the
    // start-up entry when the dialog opens does not switch the entry.
    connect(ras_, &QCheckBox::clicked, this, &OptionsDialog::SwitchRunAtStartup);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(connection);
    layout->addWidget(ras_);
    layout->addWidget(BuildWineFrame(page));
    layout->addStretch();
    return page;
}

QWidget* OptionsDialog::BuildWineFrame(QWidget* page) {
    auto* wine = Frame(5, "Messenger under Wine", page);
    // Empty boxes mean "find it"; the placeholder says what finding gives now.
    const std::optional<std::filesystem::path> found = FindWinePrefix({});
    const QString foundPrefix =
        found ? QString::fromStdString(found->string()) : QStringLiteral("none found ($WINEPREFIX, ~/.wine)");
    const QString foundProgram = QStringLiteral("from the prefix's registry");
    const QString prefixHint = QStringLiteral("automatic: ") + foundPrefix;
    const QString programHint = QStringLiteral("automatic: ") + foundProgram;
    // Created row by row, field then its button, which is the order Tab takes.
    winePrefix_ = new QLineEdit(wine);
    winePrefix_->setObjectName("wineprefix");
    winePrefix_->setPlaceholderText(prefixHint);
    winePrefix_->setToolTip(prefixHint);
    // winePrefix_ is already named, so its mark is "wineprefixMark"; the same holds for the
    // program box's mark below.
    prefixMark_ = WarningMark(winePrefix_);
    auto* browsePrefix = Button("wineprefixbrowse", "Br&owse...", wine);
    messengerProgram_ = new QLineEdit(wine);
    messengerProgram_->setObjectName("messengerprogram");
    messengerProgram_->setPlaceholderText(programHint);
    messengerProgram_->setToolTip(programHint);
    programMark_ = WarningMark(messengerProgram_);
    auto* browseProgram = Button("messengerbrowse", "Brows&e...", wine);
    // The boxes cut a long placeholder; the whole of it wraps below them.
    auto* hint = new QLabel(QStringLiteral("Empty boxes are found: %1, the program %2.")
                                .arg(found ? QStringLiteral("the prefix ") + foundPrefix
                                           : QStringLiteral("no prefix yet ($WINEPREFIX, ~/.wine)"),
                                     foundProgram),
                            wine);
    hint->setObjectName("wineHint");
    hint->setWordWrap(true);
    // The tip repeats the whole text, so it can still be read when the frame is too narrow for the
    // wrapped label.
    hint->setToolTip(hint->text());
    connect(browsePrefix, &QPushButton::clicked, this, &OptionsDialog::BrowsePrefix);
    connect(browseProgram, &QPushButton::clicked, this, &OptionsDialog::BrowseMessengerProgram);
    wineError_ = new QLabel(wine);
    wineError_->setObjectName("wineError");
    wineError_->setWordWrap(true);
    wineError_->hide();

    auto* prefixLabel = Label(5, "&Wine prefix:", wine);
    prefixLabel->setBuddy(winePrefix_);
    auto* programLabel = Label(6, "Messenger pro&gram:", wine);
    programLabel->setBuddy(messengerProgram_);
    auto* grid = new QGridLayout(wine);
    grid->addWidget(prefixLabel, 0, 0);
    grid->addWidget(winePrefix_, 0, 1);
    grid->addWidget(browsePrefix, 0, 2);
    grid->addWidget(programLabel, 1, 0);
    grid->addWidget(messengerProgram_, 1, 1);
    grid->addWidget(browseProgram, 1, 2);
    // The hint and the error span all three columns under the two rows. The stretch on column 1
    // gives any extra width to the boxes, not to the labels or buttons.
    grid->addWidget(hint, 2, 0, 1, 3);
    grid->addWidget(wineError_, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    return wine;
}

QWidget* OptionsDialog::BuildProfilePage() {
    auto* page = new QWidget;
    page->setObjectName("page1");
    auto* profile = Frame(1, "Profile", page);
    // Each box writes straight into working_ as it is toggled; nothing is stored until Apply.
    rh_ = SettingBox("rh", "&Rebuild Html", &Settings::RebuildHtml);
    cl_ = SettingBox("cl", "Color &Links", &Settings::ColorLinks);
    cp_ = SettingBox("cp", "Cen&ter Profile", &Settings::CenterProfile);
    ap_ = SettingBox("ap", "Ad&vertise in profile", &Settings::Advertise);
    // A click asks the colour picker through ChooseColor; the box itself only shows the colour.
    scolor_ = new ColorBox(profile);
    scolor_->setObjectName("scolor");
    connect(scolor_, &ColorBox::clicked, this, &OptionsDialog::ChooseColor);
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(cl_);
    linkRow->addWidget(scolor_);
    linkRow->addStretch();
    auto* grid = new QGridLayout(profile);
    // The left margin of 20 indents the check boxes within the frame; the Winamp frame below uses
    // the same margins.
    grid->setContentsMargins(20, 6, 6, 6);
    grid->addWidget(rh_, 0, 0);
    grid->addWidget(cp_, 0, 1);
    grid->addLayout(linkRow, 1, 0);
    grid->addWidget(ap_, 1, 1);

    auto* winamp = Frame(2, "Winamp", page);
    rid_ = SettingBox("rid", "Read &ID3 Tags", &Settings::ReadID3);
    auto* note = Label(1,
                       "Note:If your music files have ID3 Tags, v1 or v2 this feature gives you access to more "
                       "special characters.",
                       winamp);
    note->setWordWrap(true);
    auto* winampLayout = new QVBoxLayout(winamp);
    winampLayout->setContentsMargins(20, 6, 6, 6);
    winampLayout->addWidget(rid_);
    winampLayout->addWidget(note);

    // These buttons only emit the dialog's signals. The character list, quote editor and profile
    // windows are opened by whatever connects to those signals.
    auto* charlist = Button("Charlist", " C&haracter List ", page);
    auto* equotes = Button("equotes", " &Edit Quotes ", page);
    // What the others see: the profile as last sent, and a preview of any template.
    auto* showProfile = Button("showprofile", " &Profile... ", page);
    connect(charlist, &QPushButton::clicked, this, &OptionsDialog::SpecialCharactersRequested);
    connect(equotes, &QPushButton::clicked, this, &OptionsDialog::QuoteEditorRequested);
    connect(showProfile, &QPushButton::clicked, this, &OptionsDialog::ProfileRequested);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(showProfile);
    buttons->addStretch();
    buttons->addWidget(charlist);
    buttons->addWidget(equotes);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(profile);
    layout->addWidget(winamp);
    layout->addLayout(buttons);
    layout->addStretch();
    return page;
}

QWidget* OptionsDialog::BuildCounterPage() {
    auto* page = new QWidget;
    page->setObjectName("page2");
    auto* counter = Frame(3, "Counter", page);
    clist_ = new QListWidget(counter);
    clist_->setObjectName("clist");
    // Wide enough for the longest line a counter gives, beside the scroll bar of a longer list.
    const QStyle* style = clist_->style();
    // The sample line's width, plus the focus frame's margin and one pixel on each side, is
    // lineWidth. The list then adds both frame widths and a scroll bar. For example, with text
    // 150, focus margin 2, frame 1 and scroll bar 16: 150 + 2*3 = 156, then 156 + 2 + 16 = 174,
    // and max(124, 174) gives 174.
    const int lineWidth = clist_->fontMetrics().boundingRect(QStringLiteral("%c10=12/31/2026 11:59:00 PM")).width() +
                          2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, clist_) + 1);
    const int listWidth =
        lineWidth + 2 * clist_->frameWidth() + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, clist_);
    clist_->setMinimumSize(std::max(124, listWidth), 95);
    auto* remove = Button("cremove", " &Remove ", counter);
    // The same 124 as the list's least width, so the button and the list line up when the measured
    // width is smaller.
    remove->setMinimumSize(124, 22);
    connect(remove, &QPushButton::clicked, this, &OptionsDialog::RemoveSelectedCounter);
    // Delete, and the list's context menu, do what the button does.
    auto* removeSelected = new QAction(QStringLiteral("&Remove"), clist_);
    removeSelected->setObjectName("clistremove");
    // With WidgetShortcut, Delete fires only while the list has the focus, so Delete in the date
    // and time boxes still edits their text.
    removeSelected->setShortcut(QKeySequence::Delete);
    removeSelected->setShortcutContext(Qt::WidgetShortcut);
    connect(removeSelected, &QAction::triggered, this, &OptionsDialog::RemoveSelectedCounter);
    clist_->addAction(removeSelected);
    // ActionsContextMenu makes the list's actions its right-click menu, so this one action is the
    // whole menu.
    clist_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* left = new QVBoxLayout;
    left->addWidget(clist_, 1);
    left->addWidget(remove);

    cdates_ = new QLineEdit(counter);
    cdates_->setObjectName("cdates");
    cdates_->setMinimumWidth(60);
    // The time box starts at "12:00 AM" while the date box starts empty, so a counter needs only a
    // date to be added.
    ctimes_ = new QLineEdit("12:00 AM", counter);
    ctimes_->setObjectName("ctimes");
    ctimes_->setMinimumWidth(60);
    cd_ = new QCheckBox("Count in Days &Only", counter);
    cd_->setObjectName("cd");
    auto* add = Button("cadd", " A&dd ", counter);
    connect(add, &QPushButton::clicked, this, &OptionsDialog::AddCounterFromInput);
    auto* inputs = new QGridLayout;
    auto* dateLabel = Label(2, "Dat&e(mm/dd/yy):", counter);
    dateLabel->setBuddy(cdates_);
    auto* timeLabel = Label(3, "&Time(hh:mm AM):", counter);
    timeLabel->setBuddy(ctimes_);
    inputs->addWidget(dateLabel, 0, 0, Qt::AlignRight);
    inputs->addWidget(cdates_, 0, 1);
    inputs->addWidget(timeLabel, 1, 0, Qt::AlignRight);
    inputs->addWidget(ctimes_, 1, 1);
    // "Count in Days Only" spans both columns under the boxes. The stretch on row 4 keeps the rows
    // at the top when the list is taller.
    inputs->addWidget(cd_, 2, 0, 1, 2, Qt::AlignRight);
    inputs->addWidget(add, 3, 1, Qt::AlignRight);
    inputs->setRowStretch(4, 1);

    auto* counterLayout = new QHBoxLayout(counter);
    counterLayout->addLayout(left);
    counterLayout->addLayout(inputs);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(counter);
    return page;
}

QWidget* OptionsDialog::BuildAboutPage() {
    auto* page = new QWidget;
    page->setObjectName("page3");
    auto* about = Frame(4, "About", page);
    auto* top = new LogoPicture(about);
    auto* site = Button("site", "&Tarnwick Website", about);
    site->setMinimumSize(107, 28);
    // When no browser opens, OpenSite shows siteError_ below this button with the address.
    connect(site, &QPushButton::clicked, this, &OptionsDialog::OpenSite);
    auto* notice = Label(4, QString(ProgramTitle) + ", made by Tarnwick.", about);
    notice->setAlignment(Qt::AlignCenter);
    // Said only when no browser could be opened; the address can be selected and copied from it.
    siteError_ = new QLabel(about);
    siteError_->setObjectName("siteError");
    siteError_->setWordWrap(true);
    siteError_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    siteError_->hide();

    auto* aboutLayout = new QVBoxLayout(about);
    // The two stretches hold the button midway between the logo and the notice as the page grows.
    aboutLayout->addWidget(top, 0, Qt::AlignHCenter);
    aboutLayout->addStretch();
    aboutLayout->addWidget(site, 0, Qt::AlignHCenter);
    aboutLayout->addWidget(siteError_);
    aboutLayout->addStretch();
    aboutLayout->addWidget(notice);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(about);
    return page;
}

} // namespace kestrelite
