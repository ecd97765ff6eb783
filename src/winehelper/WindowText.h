#pragma once

// Titles, class names and control texts of windows of other processes.

#include <cstdint>
#include <string>

#include <windows.h>

namespace kestrelite::winehelper {

/// How long a window may take to answer a text message before the request that asked fails.
inline constexpr UINT TextTimeoutMs = 2000;

/// The most characters of a control's text that a request gives.
inline constexpr std::size_t MaxControlText = 65536;

/// The handle a protocol number names; nothing when the number cannot be a handle of this process's width.
HWND WindowFromNumber(std::uint64_t number);
std::uint64_t NumberOfWindow(HWND window);

/// The window's title as the window manager holds it (GetWindowTextW: another process's window is not sent
/// a message, so this never waits on it), at most MaxTitleBytes + 1 characters of it.
std::wstring WindowTitle(HWND window);

/// The window's whole class name.
std::wstring WindowClassName(HWND window);

/// The control's text through WM_GETTEXT, at most MaxControlText characters; false when the window did not
/// answer within TextTimeoutMs or is gone.
bool ReadControlText(HWND window, std::wstring& text);

/// Writes the control's text through WM_SETTEXT; false when the window did not answer within TextTimeoutMs.
bool WriteControlText(HWND window, const std::wstring& text);

} // namespace kestrelite::winehelper
