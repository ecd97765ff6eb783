#pragma once

// The wiring between the main object and the dialogs' owner, which know nothing of each other's classes.

#include "dialogs/Dialogs.h"
#include "shell/MainForm.h"

namespace kestrelite {

/// Lets the dialogs answer the main object's requests: OptionsRequested, ProfileRequested, QuoteEditorRequested and
/// SpecialCharactersRequested show their window, EditorRequested opens the HTML editor of a wizard button and
/// EditorClosing closes it; ProfilesChanged and StatusChanged reach the open windows, and the profile window's
/// Exit ends the program. The connections end when either object goes.
void ConnectDialogs(MainForm& form, Dialogs& dialogs);

} // namespace kestrelite
