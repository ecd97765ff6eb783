/*
 * Creates each of the four single-instance windows on first request and wires their requests to
 * one another: options to special characters, quote editor and profile, and profile back to
 * options and to ExitRequested. A window that exists is brought forward instead of a second being
 * made. The QPointer members turn null when a window is deleted, as the options dialog is on
 * close, so the next Show creates it anew. Wizard button editors pass straight through to the
 * EditorTable.
 */
#include "dialogs/Dialogs.h"

#include <utility>

#include "dialogs/PickColor.h"

namespace kestrelite {
namespace {

// A window the user minimised or that was hidden comes back as well, and takes the keyboard.
void BringForward(QWidget& window) {
    // Clearing only the minimised flag keeps any maximised or full screen flag the window had.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

Dialogs::Dialogs(ProgramControl& program, Desktop& desktop, ColorPicker pickColor, QObject* parent)
    : QObject(parent), program_(program), pickColor_(pickColor ? std::move(pickColor) : ColorPicker(PickColor)),
      editors_(desktop) {}

Dialogs::~Dialogs() {
    // A QPointer whose window was already deleted converts to nullptr, and deleting nullptr does
    // nothing, so windows closed earlier are skipped.
    delete options_;
    delete profile_;
    delete quoteEditor_;
    delete specialCharacters_;
}

void Dialogs::ShowOptions() {
    if (options_ == nullptr) {
        options_ = new OptionsDialog(program_, pickColor_);
        connect(options_, &OptionsDialog::SpecialCharactersRequested, this, &Dialogs::ShowSpecialCharacters);
        connect(options_, &OptionsDialog::QuoteEditorRequested, this, &Dialogs::ShowQuoteEditor);
        connect(options_, &OptionsDialog::ProfileRequested, this, &Dialogs::ShowProfile);
    }
    BringForward(*options_);
}

void Dialogs::ShowProfile() {
    if (profile_ == nullptr) {
        profile_ = new ProfileWindow(program_);
        connect(profile_, &ProfileWindow::OptionsRequested, this, &Dialogs::ShowOptions);
        connect(profile_, &ProfileWindow::ExitRequested, this, &Dialogs::ExitRequested);
    }
    BringForward(*profile_);
}

void Dialogs::ProgramChanged() {
    if (profile_ != nullptr) {
        profile_->ReloadSoon();
    }
}

void Dialogs::ShowQuoteEditor() {
    if (quoteEditor_ == nullptr) {
        quoteEditor_ = new QuoteEditor(program_);
    }
    BringForward(*quoteEditor_);
}

void Dialogs::ShowSpecialCharacters() {
    if (specialCharacters_ == nullptr) {
        specialCharacters_ = new SpecialCharacters(program_);
    }
    BringForward(*specialCharacters_);
}

void Dialogs::OpenEditor(WindowHandle button) {
    editors_.OpenEditor(button);
}

void Dialogs::CloseEditor(WindowHandle button) {
    editors_.CloseEditor(button);
}

} // namespace kestrelite
