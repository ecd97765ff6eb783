#include "winehelper/WindowScanner.h"

#include <algorithm>

#include <windows.h>

#include "winehelper/LineProtocol.h"
#include "winehelper/Output.h"
#include "winehelper/Utf.h"
#include "winehelper/WindowText.h"

namespace kestrelite::winehelper {

namespace {

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

/// The visible top-level windows of other processes, bottom of the z-order first: of windows that came up
/// together, the one on top (most likely the foreground) is reported last, as the newest.
std::vector<SeenWindow> VisibleTopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&windows));
    std::reverse(windows.begin(), windows.end());
    std::vector<SeenWindow> seen;
    const DWORD ownProcess = GetCurrentProcessId();
    for (HWND window : windows) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == ownProcess || !IsWindowVisible(window)) {
            continue;
        }
        seen.push_back({NumberOfWindow(window), ToUtf8(WindowClassName(window)), ToUtf8(WindowTitle(window))});
    }
    return seen;
}

} // namespace

void WindowScanner::ScanAndReport() {
    std::vector<SeenWindow> now = VisibleTopLevelWindows();
    const ScanChanges changes = DiffScans(last_, now);
    for (std::uint64_t window : changes.gone) {
        WriteLine(GoneLine(window));
    }
    for (const SeenWindow& seen : changes.retitled) {
        WriteLine(TitleLine(seen.window, seen.title));
    }
    const std::uint64_t foreground = NumberOfWindow(GetForegroundWindow());
    for (const SeenWindow& seen : changes.appeared) {
        WriteLine(NewWindowLine(seen.window, seen.window == foreground, seen.className, seen.title));
    }
    last_ = std::move(now);
}

} // namespace kestrelite::winehelper
