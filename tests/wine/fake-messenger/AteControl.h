#pragma once

// The fake wizard's profile text control, "Ate32Class": an ANSI window that keeps its own text and answers
// WM_GETTEXT, WM_GETTEXTLENGTH and WM_SETTEXT from it, as a custom control of another program would.

#include <string>

#include <windows.h>

namespace kestrelite::fakemessenger {

inline constexpr char AteControlClass[] = "Ate32Class";

/// Registers the class once per process; false when it cannot.
bool RegisterAteControl(HINSTANCE instance);

/// The text the control holds (bytes of the ANSI code page), read in its own process without a message.
std::string AteControlText(HWND control);

} // namespace kestrelite::fakemessenger
