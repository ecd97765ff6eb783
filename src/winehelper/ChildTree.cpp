#include "winehelper/ChildTree.h"

#include "winehelper/Utf.h"
#include "winehelper/WindowText.h"

namespace kestrelite::winehelper {

namespace {

// A guard against a child list that changes under the walk and loops; real dialogs have a few dozen.
constexpr std::size_t MaxDescendants = 10000;

bool Describe(HWND window, HWND parent, ChildWindow& child) {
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

bool Walk(HWND parent, std::vector<ChildWindow>& children, std::string& reason) {
    for (HWND window = GetWindow(parent, GW_CHILD); window != nullptr; window = GetWindow(window, GW_HWNDNEXT)) {
        if (children.size() >= MaxDescendants) {
            reason = "too many child windows";
            return false;
        }
        ChildWindow child;
        if (!Describe(window, parent, child)) {
            reason = "a child window did not answer";
            return false;
        }
        children.push_back(std::move(child));
        if (!Walk(window, children, reason)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ListDescendants(HWND root, std::vector<ChildWindow>& children, std::string& reason) {
    if (!IsWindow(root)) {
        reason = "no such window";
        return false;
    }
    return Walk(root, children, reason);
}

} // namespace kestrelite::winehelper
