#include "dialogs/Dialogs.h"

#include <utility>

#include "shell/MainForm.h"
#include "shell/PickColor.h"

namespace kestrelite {
namespace {

void BringForward(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

Dialogs::Dialogs(MainForm& main, ColorPicker pickColor, QObject* parent)
    : QObject(parent), main_(main), pickColor_(pickColor ? std::move(pickColor) : ColorPicker(PickColor)),
      editors_(main.Windows()) {
    connect(&main, &MainForm::OptionsRequested, this, &Dialogs::ShowOptions);
    connect(&main, &MainForm::QuoteEditorRequested, this, &Dialogs::ShowQuoteEditor);
    connect(&main, &MainForm::SpecialCharactersRequested, this, &Dialogs::ShowSpecialCharacters);
    connect(&main, &MainForm::EditorRequested, this, [this](WindowHandle button) { editors_.OpenEditor(button); });
    connect(&main, &MainForm::EditorClosing, this, [this](WindowHandle button) { editors_.CloseEditor(button); });
}

Dialogs::~Dialogs() {
    delete options_;
    delete quoteEditor_;
    delete specialCharacters_;
}

void Dialogs::ShowOptions() {
    if (options_ == nullptr) {
        options_ = new OptionsDialog(main_, pickColor_);
        connect(options_, &OptionsDialog::SpecialCharactersRequested, this, &Dialogs::ShowSpecialCharacters);
        connect(options_, &OptionsDialog::QuoteEditorRequested, this, &Dialogs::ShowQuoteEditor);
    }
    BringForward(*options_);
}

void Dialogs::ShowQuoteEditor() {
    if (quoteEditor_ == nullptr) {
        quoteEditor_ = new QuoteEditor(main_);
    }
    BringForward(*quoteEditor_);
}

void Dialogs::ShowSpecialCharacters() {
    if (specialCharacters_ == nullptr) {
        specialCharacters_ = new SpecialCharacters();
    }
    BringForward(*specialCharacters_);
}

} // namespace kestrelite
