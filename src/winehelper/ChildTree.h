#pragma once

// The descendants of a window, as the answer to `tree` lists them.

#include <string>
#include <vector>

#include <windows.h>

#include "winehelper/LineProtocol.h"

namespace kestrelite::winehelper {

/// Every descendant of `root`, parents before their children, with position, size, class and text (WalkTree).
/// Fails (false, with a reason for the log) when a text cannot be read in time or there are more than
/// MaxTreeChildren.
bool ListDescendants(HWND root, std::vector<ChildWindow>& children, std::string& reason);

} // namespace kestrelite::winehelper
