#pragma once

// The owner of the program's dialogs: one options dialog, one quote editor and one special characters window,
// each created when first shown and dropped when closed, and the table of HTML editors of the wizard buttons.
// It answers the main object's requests for them.

#include <QObject>
#include <QPointer>

#include "dialogs/ColorPicker.h"
#include "dialogs/EditorTable.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/QuoteEditor.h"
#include "dialogs/SpecialCharacters.h"
#include "platform/window/Desktop.h"

namespace kestrelite {

class MainForm;

class Dialogs : public QObject {
    Q_OBJECT
public:
    /// Connects to the main object's OptionsRequested, QuoteEditorRequested, SpecialCharactersRequested,
    /// EditorRequested and EditorClosing. The options dialog asks pickColor for colours (PickColor when
    /// empty). The main object must outlive this owner.
    explicit Dialogs(MainForm& main, ColorPicker pickColor = {}, QObject* parent = nullptr);
    ~Dialogs() override;

    /// Shows the options dialog, loading it first when it is not open; an open one is only brought forward.
    void ShowOptions();
    /// Shows the quote editor the same way.
    void ShowQuoteEditor();
    /// Shows the special characters window the same way.
    void ShowSpecialCharacters();

    /// The open dialogs, or nullptr.
    OptionsDialog* Options() const { return options_; }
    QuoteEditor* QuoteEditorWindow() const { return quoteEditor_; }
    SpecialCharacters* SpecialCharactersWindow() const { return specialCharacters_; }
    /// The HTML editors of the wizard buttons.
    EditorTable& Editors() { return editors_; }

private:
    MainForm& main_;
    ColorPicker pickColor_;
    EditorTable editors_;
    QPointer<OptionsDialog> options_;
    QPointer<QuoteEditor> quoteEditor_;
    QPointer<SpecialCharacters> specialCharacters_;
};

} // namespace kestrelite
