/*
 * Wires the main object's signals to the dialogs' owner so each request opens, updates or closes a
 * window. The one link running the other way lets the dialogs end the program through the main
 * object's Shutdown.
 */
#include "app/ConnectDialogs.h"

namespace kestrelite {

void ConnectDialogs(MainForm& form, Dialogs& dialogs) {
    QObject::connect(&form, &MainForm::OptionsRequested, &dialogs, &Dialogs::ShowOptions);
    QObject::connect(&form, &MainForm::ProfileRequested, &dialogs, &Dialogs::ShowProfile);
    // ProfilesChanged and StatusChanged both land in ProgramChanged, so the open windows refresh
    // on either change.
    QObject::connect(&form, &MainForm::ProfilesChanged, &dialogs, &Dialogs::ProgramChanged);
    QObject::connect(&form, &MainForm::StatusChanged, &dialogs, &Dialogs::ProgramChanged);
    QObject::connect(&dialogs, &Dialogs::ExitRequested, &form, &MainForm::Shutdown);
    QObject::connect(&form, &MainForm::QuoteEditorRequested, &dialogs, &Dialogs::ShowQuoteEditor);
    QObject::connect(&form, &MainForm::SpecialCharactersRequested, &dialogs, &Dialogs::ShowSpecialCharacters);
    QObject::connect(&form, &MainForm::EditorRequested, &dialogs, &Dialogs::OpenEditor);
    QObject::connect(&form, &MainForm::EditorClosing, &dialogs, &Dialogs::CloseEditor);
}

} // namespace kestrelite
