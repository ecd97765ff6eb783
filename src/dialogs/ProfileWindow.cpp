/*
 * Builds the profile window from three parts (a state row, the sent-profile box and the preview
 * box) and keeps them filled from ProgramControl. Reload is the one full refresh: it copies the
 * program's status and last-sent profiles, refills the connection drop-down and picks a page.
 * ShowSent then fills the tabs for the chosen connection, and UpdatePreview rewrites the typed
 * template. ReloadSoon gathers change notices through a single-shot timer, so many changes end in
 * one Reload. Every profile byte string passes through FromProfileBytes before Qt shows it.
 */
#include "dialogs/ProfileWindow.h"

#include <chrono>
#include <ctime>
#include <string>

#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Codepages.h"
#include "core/ProgramTitle.h"
#include "shell/ProgramIcon.h"

namespace kestrelite {
namespace {

// Profile bytes as text: the messenger's clients write UTF-8 or Windows-1252.
QString FromProfileBytes(const std::string& bytes) {
    // Normalizing to UTF-8 first means QString::fromUtf8 never sees Windows-1252 bytes. The size
    // is passed explicitly, so an embedded zero byte does not cut the text short.
    const std::string text = Utf8FromUtf8OrWindows1252(bytes);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPlainTextEdit* ReadOnlySource(const QString& name, QWidget* parent) {
    auto* source = new QPlainTextEdit(parent);
    source->setObjectName(name);
    source->setReadOnly(true);
    source->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return source;
}

// Shows profile HTML as the messenger does: rendered, links shown but never followed.
QTextBrowser* RenderedView(const QString& name, QWidget* parent) {
    auto* view = new QTextBrowser(parent);
    view->setObjectName(name);
    // With links not opened, a clicked link leaves the view's content as it is instead of loading
    // the target.
    view->setOpenLinks(false);
    return view;
}

QString SentLine(const SentProfile& sent) {
    // When is a system_clock time point; to_time_t gives whole seconds, so the shown time drops
    // any fraction and is printed in local time.
    const QString when = QDateTime::fromSecsSinceEpoch(std::chrono::system_clock::to_time_t(sent.When))
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString line = (sent.Kind == SendKind::Capture ? QStringLiteral("Captured and sent %1 to %2")
                                                   : QStringLiteral("Re-sent %1 to %2"))
                       .arg(when, FromProfileBytes(sent.Server));
    // For a Capture record with an empty Why and ResendWaiting set, the result is "Captured and
    // sent <time> to <server>; a re-send is waiting."
    if (!sent.Why.empty()) {
        line += QStringLiteral(", the messenger's connection (%1)").arg(QString::fromStdString(sent.Why));
    }
    if (sent.ResendWaiting) {
        line += QStringLiteral("; a re-send is waiting");
    }
    return line + '.';
}

} // namespace

ProfileWindow::ProfileWindow(ProgramControl& program, QWidget* parent) : QWidget(parent), program_(program) {
    setObjectName("profilewindow");
    setWindowTitle(QString(ProgramTitle) + " - Profile");
    setWindowIcon(ProgramIcon());
    // Closing frees the window, so no caller may keep a pointer to it after close.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildStateRow());
    // The stretch factors 3 and 2 give the sent box three fifths of the spare height and the
    // preview box two fifths.
    layout->addWidget(BuildSentBox(), 3);
    layout->addWidget(BuildPreviewBox(), 2);
    resize(640, 620);
    // Single-shot, so a burst of ReloadSoon calls produces one Reload rather than one per call.
    reload_.setSingleShot(true);
    reload_.setInterval(ReloadDelay);
    connect(&reload_, &QTimer::timeout, this, &ProfileWindow::Reload);
    // Called once here so the window opens already filled, not empty until the first change
    // arrives.
    Reload();
}

void ProfileWindow::ReloadSoon() {
    // Starting only when idle never pushes the deadline back, so a steady stream of changes still
    // reaches the screen every ReloadDelay milliseconds.
    if (!reload_.isActive()) {
        reload_.start();
    }
}

QWidget* ProfileWindow::BuildStateRow() {
    auto* row = new QWidget(this);
    state_ = new QLabel(row);
    state_->setObjectName("state");
    state_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* options = new QPushButton(QStringLiteral("&Options"), row);
    options->setObjectName("options");
    auto* exit = new QPushButton(QStringLiteral("E&xit"), row);
    exit->setObjectName("exit");
    // The buttons only emit signals; the window itself neither opens options nor ends the program.
    connect(options, &QPushButton::clicked, this, &ProfileWindow::OptionsRequested);
    connect(exit, &QPushButton::clicked, this, &ProfileWindow::ExitRequested);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(state_, 1);
    layout->addWidget(options, 0, Qt::AlignTop);
    layout->addWidget(exit, 0, Qt::AlignTop);
    return row;
}

QWidget* ProfileWindow::BuildSentBox() {
    auto* box = new QGroupBox(QStringLiteral("Sent to the server"), this);
    sentPages_ = new QStackedWidget(box);

    noneYet_ = new QLabel(sentPages_);
    noneYet_->setObjectName("noneyet");
    noneYet_->setWordWrap(true);
    noneYet_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The note is page 0 and the connection page added below is page 1, which Reload selects by
    // number, so the order of these addWidget calls matters.
    sentPages_->addWidget(noneYet_);

    auto* page = new QWidget(sentPages_);
    auto* form = new QFormLayout();
    form->setContentsMargins(0, 0, 0, 0);
    connections_ = new QComboBox(page);
    connections_->setObjectName("connections");
    auto* connectionLabel = new QLabel(QStringLiteral("&Connection:"), page);
    connectionLabel->setBuddy(connections_);
    form->addRow(connectionLabel, connections_);
    sentLine_ = new QLabel(page);
    sentLine_->setObjectName("sentline");
    sentLine_->setWordWrap(true);
    form->addRow(sentLine_);

    auto* tabs = new QTabWidget(page);
    tabs->setObjectName("senttabs");
    sentShown_ = RenderedView("sentshown", tabs);
    sentSource_ = ReadOnlySource("sentsource", tabs);
    sentTemplate_ = ReadOnlySource("senttemplate", tabs);
    tabs->addTab(sentShown_, QStringLiteral("As &shown"));
    tabs->addTab(sentSource_, QStringLiteral("So&urce"));
    tabs->addTab(sentTemplate_, QStringLiteral("&Template"));

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addLayout(form);
    pageLayout->addWidget(tabs);
    sentPages_->addWidget(page);
    // Reload blocks this signal while it refills the drop-down, then calls ShowSent itself.
    connect(connections_, &QComboBox::currentIndexChanged, this, &ProfileWindow::ShowSent);

    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(sentPages_);
    return box;
}

QWidget* ProfileWindow::BuildPreviewBox() {
    auto* box = new QGroupBox(QStringLiteral("Preview"), this);
    previewInput_ = new QPlainTextEdit(box);
    previewInput_->setObjectName("previewinput");
    previewInput_->setPlaceholderText(QStringLiteral("Type or paste a profile with %-tokens to see it rewritten now"));
    auto* inputLabel = new QLabel(QStringLiteral("Te&mplate (nothing is sent from here):"), box);
    inputLabel->setBuddy(previewInput_);
    previewLine_ = new QLabel(box);
    previewLine_->setObjectName("previewline");

    auto* tabs = new QTabWidget(box);
    tabs->setObjectName("previewtabs");
    previewShown_ = RenderedView("previewshown", tabs);
    previewSource_ = ReadOnlySource("previewsource", tabs);
    tabs->addTab(previewShown_, QStringLiteral("As s&hown"));
    tabs->addTab(previewSource_, QStringLiteral("Sou&rce"));
    // Each edit calls UpdatePreview directly rather than through the reload timer, so
    // PreviewProfile runs once per change of the text.
    connect(previewInput_, &QPlainTextEdit::textChanged, this, &ProfileWindow::UpdatePreview);

    auto* layout = new QVBoxLayout(box);
    layout->addWidget(inputLabel);
    layout->addWidget(previewInput_, 1);
    layout->addWidget(previewLine_);
    layout->addWidget(tabs, 2);
    return box;
}

void ProfileWindow::Reload() {
    // Stopping the timer lets a direct call cancel a pending delayed one, so the same state is not
    // drawn twice.
    reload_.stop();
    state_->setText(FromProfileBytes(program_.StatusText()));
    sent_ = program_.LastSentProfiles();
    // Read before clear() resets it, so the same row stays selected across the refill.
    const int shown = connections_->currentIndex();
    // Blocks currentIndexChanged while items are cleared and re-added; otherwise ShowSent would
    // run for every intermediate index.
    const QSignalBlocker quiet(connections_);
    connections_->clear();
    for (const SentProfile& sent : sent_) {
        connections_->addItem(QStringLiteral("Connection %1 to %2").arg(sent.Index).arg(FromProfileBytes(sent.Server)));
    }
    if (sent_.empty()) {
        noneYet_->setText(HowToCapture());
        sentPages_->setCurrentWidget(noneYet_);
    } else {
        sentPages_->setCurrentIndex(1);
        // Keeps the previous row if it still exists, otherwise takes the last one. With row 4
        // shown before and 3 entries now, row 2 is chosen. On the first fill currentIndex was -1,
        // so the last connection shows.
        const int position = shown >= 0 && shown < connections_->count() ? shown : connections_->count() - 1;
        connections_->setCurrentIndex(position);
        // Needed because the blocker suppresses the signal that would otherwise call it.
        ShowSent(position);
    }
    UpdatePreview();
}

QString ProfileWindow::HowToCapture() const {
    // A port of 0 is read as "not listening", so the text points to the options instead of giving
    // a number.
    const std::uint16_t port = program_.ListeningPort();
    const QString where = port != 0 ? QStringLiteral("127.0.0.1 port %1").arg(port)
                                    : QStringLiteral("127.0.0.1 and the port of the options (Kestrelite does not "
                                                     "listen now)");
    return QStringLiteral("No profile has been sent yet. To send one, set the messenger's proxy to SOCKS4 at %1, "
                          "sign on, and save your profile in the messenger.")
        .arg(where);
}

void ProfileWindow::ShowSent(int position) {
    // Rejects -1, which the drop-down reports when empty, and any index past the copied sent_.
    if (position < 0 || static_cast<std::size_t>(position) >= sent_.size()) {
        return;
    }
    const SentProfile& sent = sent_[static_cast<std::size_t>(position)];
    sentLine_->setText(SentLine(sent));
    sentShown_->setHtml(FromProfileBytes(sent.Text));
    sentSource_->setPlainText(FromProfileBytes(sent.Text));
    sentTemplate_->setPlainText(FromProfileBytes(sent.Template));
}

void ProfileWindow::UpdatePreview() {
    const std::string Template = previewInput_->toPlainText().toStdString();
    // An empty box skips PreviewProfile and shows "0 of 1,024 bytes" with empty views. toStdString
    // yields UTF-8 for the call.
    const std::string built = Template.empty() ? std::string() : program_.PreviewProfile(Template);
    // size() counts bytes, not characters.
    previewLine_->setText(QStringLiteral("%1 of 1,024 bytes").arg(built.size()));
    previewShown_->setHtml(FromProfileBytes(built));
    previewSource_->setPlainText(FromProfileBytes(built));
}

void ProfileWindow::keyPressEvent(QKeyEvent* event) {
    // Because of WA_DeleteOnClose, closing here also deletes the window; every other key goes on
    // to QWidget.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kestrelite
