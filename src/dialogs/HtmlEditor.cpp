/*
 * A tool window with a plain text box and Apply and Cancel buttons edits the text of a window
 * reached through Desktop. loadpro walks from a wizard button down to the profile text control,
 * remembers it as editTarget_ and reads its text in. Apply converts line ends back, checks the
 * length with ControlTextTooLong and writes the text with SetControlText. No Qt layout is used:
 * resizeEvent places the three widgets from LayOutEditor. The minimum size comes from
 * SmallestEditorSize, so the layout fits even at the smallest size the window allows.
 */
#include "dialogs/HtmlEditor.h"

#include <optional>
#include <string>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScreen>

#include "core/ControlTextLimit.h"
#include "core/ProgramTitle.h"
#include "dialogs/EditorLayout.h"
#include "platform/window/WindowApi.h"
#include "shell/ProgramIcon.h"

namespace kestrelite {
namespace {

// The messenger's control keeps its lines in CR LF; the text box works in LF.
QString FromControlText(const std::string& text) {
    // Each CR LF pair becomes LF, so "a\r\nb" reads as "a\nb"; ToControlText turns each LF back
    // into CR LF.
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string ToControlText(QString text) {
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
}

} // namespace

HtmlEditor::HtmlEditor(Desktop& desktop, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      desktop_(desktop), htm_(new QPlainTextEdit(this)), apply_(new QPushButton(" &Apply ", this)),
      cancel_(new QPushButton(" &Cancel ", this)) {
    setObjectName("edithtm");
    setWindowTitle(QString(ProgramTitle) + " - Edit Html");
    setWindowIcon(ProgramIcon());
    htm_->setObjectName("htm");
    // With both scroll bars off, none of the laid-out rect goes to them.
    htm_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    htm_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    apply_->setObjectName("apply");
    cancel_->setObjectName("cancel");
    connect(apply_, &QPushButton::clicked, this, &HtmlEditor::Apply);
    connect(cancel_, &QPushButton::clicked, this, &HtmlEditor::Cancel);

    setMinimumSize(SmallestEditorSize(apply_->sizeHint(), cancel_->sizeHint(), htm_->fontMetrics().lineSpacing()));
    // The minimum wins when the buttons' captions or the font need more than 457 by 269.
    resize(QSize(457, 269).expandedTo(minimumSize()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void HtmlEditor::loadpro(WindowHandle hwndw) {
    // The button's parent is taken as the wizard window. A button with no parent leaves the target
    // and the text as they were.
    const WindowHandle wizard = desktop_.GetParent(hwndw);
    if (wizard == 0) {
        return;
    }
    const WindowHandle page =
        desktop_.FindChildWindow(wizard, 0, std::string("#32770"), std::string("Create a Profile - More Info"));
    if (page == 0) {
        return;
    }
    // A search below window 0 would look among the top-level windows: stop at a missing level instead.
    const WindowHandle ate = desktop_.FindChildWindow(page, 0, std::string("WndAte32Class"), std::string("ATE"));
    editTarget_ = ate == 0 ? 0 : desktop_.FindChildWindow(ate, 0, std::string("Ate32Class"), std::nullopt);
    htm_->setPlainText(FromControlText(GetControlText(desktop_, editTarget_)));
}

void HtmlEditor::Apply() {
    if (editTarget_ != 0) {
        // An empty text is replaced by a single blank in the box itself, so that blank is also
        // what gets written.
        if (htm_->toPlainText().isEmpty()) {
            htm_->setPlainText(" ");
        }
        const std::string text = ToControlText(htm_->toPlainText());
        // The messenger's control is across the Wine helper's line: a text it cannot carry stays here, to be cut.
        if (const std::optional<std::string> tooLong = ControlTextTooLong(text)) {
            auto* refusal = new QMessageBox(QMessageBox::Warning, windowTitle(), QString::fromStdString(*tooLong),
                                            QMessageBox::Ok, this);
            refusal->setObjectName("tooLong");
            refusal->setAttribute(Qt::WA_DeleteOnClose);
            refusal->open();
            return;
        }
        SetControlText(desktop_, editTarget_, text);
    }
    // The box is cleared only after a write, or when there is no target, so a refused text stays
    // in the box for the user to shorten.
    htm_->clear();
    hide();
}

void HtmlEditor::Cancel() {
    hide();
}

void HtmlEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The base handler runs first; then the widgets are positioned by hand from the new inner
    // size.
    const auto layout = LayOutEditor(event->size(), apply_->sizeHint(), cancel_->sizeHint());
    if (!layout) {
        return;
    }
    htm_->setGeometry(layout->htm);
    apply_->setGeometry(layout->apply);
    cancel_->setGeometry(layout->cancel);
}

} // namespace kestrelite
