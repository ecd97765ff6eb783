#include "winehelper/ChildTree.h"

#include "winehelper/TreeWalk.h"
#include "winehelper/Utf.h"
#include "winehelper/WindowText.h"

namespace kestrelite::winehelper {

namespace {

// The prefix's windows as WalkTree reads them.
struct Win32Windows {
    using Window = HWND;

    HWND FirstChild(HWND parent) const { return GetWindow(parent, GW_CHILD); }
    HWND NextSibling(HWND window) const { return GetWindow(window, GW_HWNDNEXT); }
    bool Describe(HWND window, HWND parent, ChildWindow& child) const {
        RECT bounds{};
        if (!GetWindowRect(window, &bounds)) {
            return false;
        }
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&bounds), 2);
        std::wstring text;
        if (!ReadControlText(window, text)) {
            return false;
        }
        child.window = NumberOfWindow(window);
        child.parent = NumberOfWindow(parent);
        child.controlId = static_cast<std::uint32_t>(GetDlgCtrlID(window));
        child.x = bounds.left;
        child.y = bounds.top;
        child.width = bounds.right - bounds.left;
        child.height = bounds.bottom - bounds.top;
        child.className = ToUtf8(WindowClassName(window));
        child.text = ToUtf8(text);
        return true;
    }
};

} // namespace

bool ListDescendants(HWND root, std::vector<ChildWindow>& children, std::string& reason) {
    if (!IsWindow(root)) {
        reason = "no such window";
        return false;
    }
    Win32Windows windows;
    return WalkTree(windows, root, children, reason);
}

} // namespace kestrelite::winehelper
