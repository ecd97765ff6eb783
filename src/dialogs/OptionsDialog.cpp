#include "dialogs/OptionsDialog.h"

#include <algorithm>
#include <utility>

#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "core/ProgramTitle.h"
#include "dialogs/CounterInput.h"
#include "platform/registry/AutostartEntry.h"
#include "profile/Addresses.h"
#include "shell/ProgramIcon.h"

namespace kestrelite {
namespace {

constexpr const char* StartCaption = " Start ";
constexpr const char* StopCaption = " Stop ";
constexpr int DesignedWidth = 358;

QGroupBox* Frame(int number, const char* caption, QWidget* parent) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QStringLiteral("Frame%1").arg(number));
    return frame;
}

QLabel* Label(int number, const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("Label%1").arg(number));
    return label;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

OptionsDialog::OptionsDialog(ProgramControl& program, ColorPicker pickColor, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      program_(program), pickColor_(std::move(pickColor)) {
    setObjectName("options");
    setWindowTitle(ProgramTitle);
    setWindowIcon(ProgramIcon());
    setAttribute(Qt::WA_DeleteOnClose);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("Tabs");
    tabs_->addTab(BuildMainPage(), "Main");
    tabs_->addTab(BuildProfilePage(), "Profile");
    tabs_->addTab(BuildCounterPage(), "Counter");
    tabs_->addTab(BuildAboutPage(), "About");

    status_ = new QLabel(this);
    status_->setObjectName("status");
    status_->setWordWrap(true);
    status_->hide();
    auto* apply = Button("apply", " Apply ", this);
    auto* cancel = Button("cancel", " Cancel ", this);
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

    onoff_->setText(program_.Listening() == 1 ? StopCaption : StartCaption);
    FillCounterList();
    tabs_->setCurrentIndex(0);
    working_ = program_.CurrentSettings();
    // Setting a box runs its handler when it changes the box, as a click would: a ticked "Run at Startup"
    // writes the start-up entry again with the program's present path.
    port_->setText(QString::fromStdString(working_.Port));
    ras_->setChecked(working_.RunAtStartup == 1);
    rh_->setChecked(working_.RebuildHtml == 1);
    cl_->setChecked(working_.ColorLinks == 1);
    scolor_->SetColor(working_.LinkColor);
    cp_->setChecked(working_.CenterProfile == 1);
    ap_->setChecked(working_.Advertise == 1);
    rid_->setChecked(working_.ReadID3 == 1);

    FitToContents();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

QCheckBox* OptionsDialog::SettingBox(const char* name, const char* caption, std::int16_t Settings::*field) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) { working_.*field = on ? 1 : 0; });
    return box;
}

QWidget* OptionsDialog::BuildMainPage() {
    auto* page = new QWidget;
    page->setObjectName("page0");
    auto* connection = Frame(0, "Connection", page);
    port_ = new QLineEdit("8080", connection);
    port_->setObjectName("port");
    port_->setMinimumWidth(60);
    port_->setMaximumWidth(90);
    onoff_ = Button("onoff", StartCaption, connection);
    connect(onoff_, &QPushButton::clicked, this, &OptionsDialog::StartOrStop);
    listenError_ = new QLabel(connection);
    listenError_->setObjectName("listenError");
    listenError_->setWordWrap(true);
    listenError_->hide();
    auto* row = new QHBoxLayout;
    row->addWidget(Label(0, "Port:", connection));
    row->addWidget(port_);
    row->addWidget(onoff_);
    row->addStretch();
    auto* connectionLayout = new QVBoxLayout(connection);
    connectionLayout->addLayout(row);
    connectionLayout->addWidget(listenError_);

    ras_ = new QCheckBox("Run at Startup", page);
    ras_->setObjectName("ras");
    connect(ras_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            WriteAutostartEntry(program_.ExecutableFolder());
        } else {
            RemoveAutostartEntry();
        }
        working_.RunAtStartup = on ? 1 : 0;
    });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(connection);
    layout->addWidget(ras_);
    layout->addStretch();
    return page;
}

QWidget* OptionsDialog::BuildProfilePage() {
    auto* page = new QWidget;
    page->setObjectName("page1");
    auto* profile = Frame(1, "Profile", page);
    rh_ = SettingBox("rh", "Rebuild Html", &Settings::RebuildHtml);
    cl_ = SettingBox("cl", "Color Links", &Settings::ColorLinks);
    cp_ = SettingBox("cp", "Center Profile", &Settings::CenterProfile);
    ap_ = SettingBox("ap", "Advertise in profile", &Settings::Advertise);
    scolor_ = new ColorBox(profile);
    scolor_->setObjectName("scolor");
    connect(scolor_, &ColorBox::clicked, this, &OptionsDialog::ChooseColor);
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(cl_);
    linkRow->addWidget(scolor_);
    linkRow->addStretch();
    auto* grid = new QGridLayout(profile);
    grid->setContentsMargins(20, 6, 6, 6);
    grid->addWidget(rh_, 0, 0);
    grid->addWidget(cp_, 0, 1);
    grid->addLayout(linkRow, 1, 0);
    grid->addWidget(ap_, 1, 1);

    auto* winamp = Frame(2, "Winamp", page);
    rid_ = SettingBox("rid", "Read ID3 Tags", &Settings::ReadID3);
    auto* note = Label(1,
                       "Note:If your music files have ID3 Tags, v1 or v2 this feature gives you access to more "
                       "special characters.",
                       winamp);
    note->setWordWrap(true);
    auto* winampLayout = new QVBoxLayout(winamp);
    winampLayout->setContentsMargins(20, 6, 6, 6);
    winampLayout->addWidget(rid_);
    winampLayout->addWidget(note);

    auto* charlist = Button("Charlist", " Character List ", page);
    auto* equotes = Button("equotes", " Edit Quotes ", page);
    connect(charlist, &QPushButton::clicked, this, &OptionsDialog::SpecialCharactersRequested);
    connect(equotes, &QPushButton::clicked, this, &OptionsDialog::QuoteEditorRequested);
    auto* buttons = new QHBoxLayout;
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
    clist_->setMinimumSize(124, 95);
    auto* remove = Button("cremove", " Remove ", counter);
    remove->setMinimumSize(124, 22);
    connect(remove, &QPushButton::clicked, this, &OptionsDialog::RemoveSelectedCounter);
    auto* left = new QVBoxLayout;
    left->addWidget(clist_, 1);
    left->addWidget(remove);

    cdates_ = new QLineEdit(counter);
    cdates_->setObjectName("cdates");
    cdates_->setMinimumWidth(60);
    ctimes_ = new QLineEdit("12:00 AM", counter);
    ctimes_->setObjectName("ctimes");
    ctimes_->setMinimumWidth(60);
    cd_ = new QCheckBox("Count in Days Only", counter);
    cd_->setObjectName("cd");
    auto* add = Button("cadd", " Add ", counter);
    connect(add, &QPushButton::clicked, this, &OptionsDialog::AddCounterFromInput);
    auto* inputs = new QGridLayout;
    inputs->addWidget(Label(2, "Date(mm/dd/yy):", counter), 0, 0, Qt::AlignRight);
    inputs->addWidget(cdates_, 0, 1);
    inputs->addWidget(Label(3, "Time(hh:mm AM):", counter), 1, 0, Qt::AlignRight);
    inputs->addWidget(ctimes_, 1, 1);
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
    auto* top = new QLabel(about);
    top->setObjectName("top");
    top->setPixmap(ProgramLogo());
    top->setFixedSize(300, 40);
    auto* site = Button("site", "Tarnwick Website", about);
    site->setMinimumSize(107, 28);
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

void OptionsDialog::FitToContents() {
    // The designed width unless the texts need more; wrapped notes then take the height they need there.
    QLayout* whole = layout();
    whole->activate();
    const int width = std::max(DesignedWidth, whole->totalMinimumSize().width());
    const int height = whole->hasHeightForWidth() ? whole->totalHeightForWidth(width) : whole->totalSizeHint().height();
    setFixedSize(width, std::max(height, whole->totalMinimumSize().height()));
}

void OptionsDialog::FillCounterList() {
    clist_->clear();
    const Counters& counters = program_.CurrentCounters();
    for (std::size_t i = 1; i < counters.size(); ++i) {
        clist_->addItem(QString::fromStdString(CounterLine(static_cast<std::int16_t>(i), counters[i])));
    }
}

void OptionsDialog::ShowSaveResult(bool saved, const QString& what) {
    status_->setText(saved ? QString() : what);
    status_->setVisible(!saved);
    FitToContents();
}

void OptionsDialog::Apply() {
    program_.Refresh();
    Settings applied = working_;
    // The quote editor may have chosen another list while this dialog was open; its choice stands.
    applied.QuoteList = program_.CurrentSettings().QuoteList;
    applied.Port = port_->text().toStdString();
    ShowSaveResult(program_.ChangeSettings(applied),
                   QStringLiteral("The settings could not be saved to settings.pro."));
}

void OptionsDialog::StartOrStop() {
    if (onoff_->text() != StartCaption) {
        program_.StopListening();
        onoff_->setText(StartCaption);
        listenError_->hide();
        FitToContents();
        return;
    }
    std::string error;
    if (program_.StartListening(port_->text().toStdString(), error)) {
        onoff_->setText(StopCaption);
        listenError_->hide();
    } else {
        listenError_->setText(QStringLiteral("Not listening: %1").arg(QString::fromStdString(error)));
        listenError_->show();
    }
    FitToContents();
}

void OptionsDialog::AddCounterFromInput() {
    const auto target = ParseCounterInput(cdates_->text().toStdString(), ctimes_->text().toStdString());
    if (!target) {
        return;
    }
    const bool saved = program_.AddCounter(*target, cd_->isChecked() ? 1 : 0);
    ShowSaveResult(saved, QStringLiteral("The counters could not be saved to counter.pro."));
    cd_->setChecked(false);
    FillCounterList();
}

void OptionsDialog::RemoveSelectedCounter() {
    const QList<QListWidgetItem*> selected = clist_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const auto number = CounterNumberOfLine(selected.front()->text().toStdString());
    if (!number) {
        return;
    }
    const bool saved = program_.RemoveCounter(*number);
    ShowSaveResult(saved, QStringLiteral("The counters could not be saved to counter.pro."));
    FillCounterList();
}

void OptionsDialog::ChooseColor() {
    if (!pickColor_) {
        return;
    }
    const std::int32_t color = pickColor_(this, scolor_->Color(), customColors_);
    if (color != -1) {
        scolor_->SetColor(color);
        working_.LinkColor = color;
    }
}

void OptionsDialog::OpenSite() {
    const QString address = QString::fromLatin1(SiteAddress.data(), static_cast<qsizetype>(SiteAddress.size()));
    const bool opened = QDesktopServices::openUrl(QUrl(address));
    siteError_->setText(opened ? QString()
                               : QStringLiteral("No web browser could be opened. The address: %1").arg(address));
    siteError_->setVisible(!opened);
    FitToContents();
}

} // namespace kestrelite
