#pragma once

// The owner of the program's dialogs: one options dialog, one profile window, one quote editor and one special
// characters window, each created when first shown and dropped when closed, and the table of HTML editors of the
// wizard buttons. The program connects the main object's requests for them to the methods below.

#include <QObject>
#include <QPointer>

#include "dialogs/ColorPicker.h"
#include "dialogs/EditorTable.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/ProfileWindow.h"
#include "dialogs/QuoteEditor.h"
#include "dialogs/SpecialCharacters.h"
#include "platform/window/Desktop.h"
#include "shell/ProgramControl.h"

namespace kestrelite {

class Dialogs : public QObject {
    Q_OBJECT
public:
    /// The dialogs work through program, the HTML editors over desktop; both must outlive this owner. The
    /// options dialog asks pickColor for colours (PickColor when empty).
    Dialogs(ProgramControl& program, Desktop& desktop, ColorPicker pickColor = {}, QObject* parent = nullptr);
    ~Dialogs() override;

    /// Shows the options dialog, loading it first when it is not open; an open one is only brought forward
    /// (shown again when minimised or hidden, raised and made active).
    void ShowOptions();
    /// Shows the profile window the same way.
    void ShowProfile();
    /// A profile was sent, values changed or the program's state did: an open profile window shows it soon.
    void ProgramChanged();
    /// Shows the quote editor the same way.
    void ShowQuoteEditor();
    /// Shows the special characters window the same way.
    void ShowSpecialCharacters();
    /// Shows the HTML editor of a wizard button ("Edit html").
    void OpenEditor(WindowHandle button);
    /// Closes the HTML editor of a wizard button that went away.
    void CloseEditor(WindowHandle button);

    /// The open dialogs, or nullptr.
    OptionsDialog* Options() const { return options_; }
    ProfileWindow* Profile() const { return profile_; }
    QuoteEditor* QuoteEditorWindow() const { return quoteEditor_; }
    SpecialCharacters* SpecialCharactersWindow() const { return specialCharacters_; }
    /// The HTML editors of the wizard buttons.
    EditorTable& Editors() { return editors_; }

signals:
    /// "Exit" was pressed in the profile window.
    void ExitRequested();

private:
    ProgramControl& program_;
    ColorPicker pickColor_;
    EditorTable editors_;
    QPointer<OptionsDialog> options_;
    QPointer<ProfileWindow> profile_;
    QPointer<QuoteEditor> quoteEditor_;
    QPointer<SpecialCharacters> specialCharacters_;
};

} // namespace kestrelite
