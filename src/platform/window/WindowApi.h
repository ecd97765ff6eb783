#pragma once

// The window operations that the hooks and the HTML editor use, with the limits the program has always
// worked with: titles of at most 254 characters, class names of which only the first 12 count, control
// texts of at most 1024 characters.

#include <string>

#include "platform/window/Desktop.h"

namespace kestrelite {

/// The window's title cut to its first 254 characters; empty for a missing window.
std::string GetWindowTitle(const Desktop& desktop, WindowHandle window);

/// The window's class name cut to its first 12 characters; empty for a missing window.
std::string GetWindowClass(const Desktop& desktop, WindowHandle window);

/// Places a button (class "BUTTON", control id 1) with the caption, place and size in pixels given into the
/// parent window. Returns its handle, or 0 when the parent does not exist.
WindowHandle CreateButton(Desktop& desktop, const std::string& caption, WindowHandle parent, int x, int y, int width,
                          int height);

/// The control's text: its first 1024 characters with every NUL removed; empty for a missing window.
std::string GetControlText(const Desktop& desktop, WindowHandle window);

/// Sets the control's text (WM_SETTEXT). Does nothing for a missing window.
void SetControlText(Desktop& desktop, WindowHandle window, const std::string& text);

} // namespace kestrelite
