#pragma once

// The walk behind the answer to `tree`, apart from Win32 so the host build tests it: the descendants of a window,
// parents before their children, at most MaxTreeChildren of them.

#include <string>
#include <vector>

#include "core/HelperLines.h"
#include "winehelper/LineProtocol.h"

namespace kestrelite::winehelper {

/// Lists every descendant of root into children, depth first, each before its own children and after its elder
/// siblings' subtrees. windows answers FirstChild(w) and NextSibling(w) (a null Window at the end) and
/// Describe(w, parent, ChildWindow&), false when w cannot be described. Fails (false, with a reason for the log)
/// when a child cannot be described, or when there would be more than MaxTreeChildren: the bound also ends a
/// child list that changes under the walk and loops.
template <typename Windows>
bool WalkTree(Windows& windows, typename Windows::Window root, std::vector<ChildWindow>& children,
              std::string& reason) {
    for (auto window = windows.FirstChild(root); window; window = windows.NextSibling(window)) {
        if (children.size() >= MaxTreeChildren) {
            reason = "more than " + std::to_string(MaxTreeChildren) + " child windows";
            return false;
        }
        ChildWindow child;
        if (!windows.Describe(window, root, child)) {
            reason = "a child window did not answer";
            return false;
        }
        children.push_back(std::move(child));
        if (!WalkTree(windows, window, children, reason)) {
            return false;
        }
    }
    return true;
}

} // namespace kestrelite::winehelper
