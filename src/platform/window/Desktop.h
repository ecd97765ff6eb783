#pragma once

// The desktop the program sees: top-level windows and their children, each with a handle, a class and a
// text, a foreground window, the answerers that give each window's integer answer to a message, and the
// watches through which the program learns of chosen messages after a window has handled them.
//
// Drivers fill it (the media player's window comes from the MPRIS driver); tests fill it directly.
// Windows are only changed on the user-interface thread; reads and SendMessage are safe from any thread.
// No answerer or watch is ever called while the desktop's lock is held, so a callback may use the desktop.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/WindowMessages.h"

namespace kestrelite {

/// A window's handle; 0 means "no window". Handles are never reused during a run.
using WindowHandle = std::uint32_t;

/// A window's place and size in pixels of its parent's client area.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Desktop {
public:
    /// Gives a window's answer to a message (message, wParam, lParam). May run on any thread that sends.
    using Answerer = std::function<std::int64_t(WindowMessage message, std::uint64_t wParam, std::int64_t lParam)>;
    /// Told of a watched message after the window has handled it: (window, message, wParam).
    using WatchCallback = std::function<void(WindowHandle window, WindowMessage message, std::uint64_t wParam)>;
    using WatchId = std::uint64_t;

    /// A desktop holding only the Program Manager window (class "Progman", text "Program Manager").
    Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    /// The Program Manager window, to which WM_NEWWINDOW is sent when a window comes up.
    WindowHandle ProgramManager() const;

    /// Adds a window of the given class and text; a child when parent is not 0. Nothing is announced
    /// (see BringUp). Returns the new handle, or 0 when the parent does not exist.
    WindowHandle AddWindow(const std::string& className, const std::string& text, WindowHandle parent = 0,
                           WindowRect rect = {}, int controlId = 0);

    /// A top-level window comes up: it becomes the foreground window and the Program Manager window is sent
    /// WM_NEWWINDOW with wParam 0. Does nothing for a child or a missing window.
    void BringUp(WindowHandle window);

    /// Creates a child of class "BUTTON" with the caption, place and size given and control id 1, as the
    /// messenger's own buttons are, then delivers WM_PARENTNOTIFY to the parent (wParam WM_CREATE with the
    /// control id in the high word, lParam the button), so a driver can place the button for real. Returns its
    /// handle, or 0 when the parent does not exist.
    WindowHandle CreateButton(WindowHandle parent, const std::string& caption, WindowRect rect);

    /// A click on a button: it gets WM_LBUTTONUP, then its parent gets WM_COMMAND with the button's control id.
    void Click(WindowHandle button);

    /// Sets a window's text, then delivers WM_SETTEXT to it. Returns false when the window does not exist.
    bool SetWindowText(WindowHandle window, const std::string& text);

    /// Asks a window to close: it gets WM_CLOSE, then it is destroyed (see DestroyWindow).
    void CloseWindow(WindowHandle window);

    /// Destroys a window and its children: each gets WM_DESTROY (parent first) while it still exists, then
    /// all of them go, with their answerers and watches. The foreground becomes 0 when it was among them.
    void DestroyWindow(WindowHandle window);

    /// True while the window exists.
    bool IsWindow(WindowHandle window) const;

    /// The first top-level window (oldest first) of that class and, when text is given, that text; 0 if none.
    WindowHandle FindWindow(const std::string& className, const std::optional<std::string>& text = std::nullopt) const;

    /// The first child of parent after the child `after` (0: from the first) whose class and text match
    /// those given (nullopt matches any). Parent 0 searches the top-level windows. 0 when none matches.
    WindowHandle FindChildWindow(WindowHandle parent, WindowHandle after, const std::optional<std::string>& className,
                                 const std::optional<std::string>& text) const;

    /// The window's parent, or 0 for a top-level or missing window.
    WindowHandle GetParent(WindowHandle window) const;

    /// The window's children, oldest first; empty for a missing window.
    std::vector<WindowHandle> Children(WindowHandle window) const;

    /// The foreground window, or 0.
    WindowHandle GetForegroundWindow() const;

    /// Makes an existing window the foreground window, without any announcement.
    void SetForegroundWindow(WindowHandle window);

    /// The window's whole text, or nullopt for a missing window.
    std::optional<std::string> WindowText(WindowHandle window) const;

    /// The window's whole class name, or nullopt for a missing window.
    std::optional<std::string> WindowClass(WindowHandle window) const;

    /// The window's place and size, or nullopt for a missing window.
    std::optional<WindowRect> WindowPlace(WindowHandle window) const;

    /// The window's control id (1 for buttons made by CreateButton), or nullopt for a missing window.
    std::optional<int> ControlId(WindowHandle window) const;

    /// Sets (or with an empty function removes) the answerer of a window. Ignored for a missing window.
    void SetAnswerer(WindowHandle window, Answerer answerer);

    /// Sends a message and waits for the answer: the window's answerer gives it (0 without one), then the
    /// watches of that message are told, on this thread. A missing window answers 0 and tells nobody.
    std::int64_t SendMessage(WindowHandle window, WindowMessage message, std::uint64_t wParam, std::int64_t lParam);

    /// Watches a window for the listed messages; the callback runs after the window has handled each one, on
    /// the thread that delivered it. Returns an id for Unwatch, or 0 when the window does not exist.
    WatchId Watch(WindowHandle window, std::vector<WindowMessage> messages, WatchCallback callback);

    /// Ends a watch. Unknown ids are ignored. A watch ended during a delivery is not told of it any more.
    void Unwatch(WatchId id);

private:
    struct Window {
        std::string className;
        std::string text;
        WindowHandle parent = 0;
        WindowRect rect;
        int controlId = 0;
        std::shared_ptr<const Answerer> answerer;
    };
    struct WatchEntry {
        WindowHandle window = 0;
        std::vector<WindowMessage> messages;
        std::shared_ptr<const WatchCallback> callback;
    };

    std::int64_t Deliver(WindowHandle window, WindowMessage message, std::uint64_t wParam, std::int64_t lParam);
    void CollectSubtree(WindowHandle window, std::vector<WindowHandle>& out) const;

    mutable std::mutex mutex_;
    std::map<WindowHandle, Window> windows_;
    std::map<WatchId, WatchEntry> watches_;
    WindowHandle nextHandle_ = 0x10010;
    WatchId nextWatch_ = 1;
    WindowHandle foreground_ = 0;
    WindowHandle programManager_ = 0;
};

} // namespace kestrelite
