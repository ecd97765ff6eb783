/*
 * Keeps an in-memory tree of windows in an ordered map keyed by handle, guarded by one mutex that
 * every public method takes. Handles are issued in increasing order, so the map's order is
 * creation order, and FindChildWindow and Children rely on that. Methods that change state do
 * their change under the lock, release it, and then send messages through Deliver. Deliver copies
 * the answerer and the ids of the matching watches under the lock and calls them with the lock
 * released, so callbacks may call back into the desktop. DestroyWindow tells the whole subtree
 * before erasing it, and the answerers and callbacks it drops are destroyed only after the lock is
 * let go.
 */
#include "platform/window/Desktop.h"

#include <algorithm>
#include <utility>

namespace kestrelite {

// Program Manager takes the first handle issued. It is added without BringUp, so it is not the
// foreground window and no WM_NEWWINDOW is sent for it.
Desktop::Desktop() {
    programManager_ = AddWindow("Progman", "Program Manager");
}

WindowHandle Desktop::ProgramManager() const {
    std::lock_guard lock(mutex_);
    return programManager_;
}

WindowHandle Desktop::AddWindow(const std::string& className, const std::string& text, WindowHandle parent,
                                WindowRect rect, int controlId) {
    std::lock_guard lock(mutex_);
    // The parent check and the insertion happen under the same lock, so the parent cannot vanish
    // between the two.
    if (parent != 0 && !windows_.contains(parent)) {
        return 0;
    }
    const WindowHandle handle = nextHandle_;
    // Steps of two, as real handles go; the counter never wraps within a run of any sane length.
    nextHandle_ += 2;
    windows_[handle] = Window{className, text, parent, rect, controlId, nullptr};
    return handle;
}

// The foreground change and the WM_NEWWINDOW go out in two steps. Deliver takes the non-recursive
// mutex itself, so it must run after this scope has unlocked.
void Desktop::BringUp(WindowHandle window) {
    WindowHandle programManager = 0;
    {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(window);
        if (it == windows_.end() || it->second.parent != 0) {
            return;
        }
        foreground_ = window;
        programManager = programManager_;
    }
    Deliver(programManager, WM_NEWWINDOW, 0, 0);
}

// Parent 0 is refused here because AddWindow would accept 0 and make a top-level window.
WindowHandle Desktop::CreateButton(WindowHandle parent, const std::string& caption, WindowRect rect) {
    if (parent == 0) {
        return 0;
    }
    constexpr int ButtonId = 1;
    const WindowHandle button = AddWindow("BUTTON", caption, parent, rect, ButtonId);
    if (button != 0) {
        // With control id 1, wParam is WM_CREATE | (1 << 16) = 1 + 65536 = 65537. The low word
        // holds WM_CREATE and the high word holds the id.
        Deliver(parent, WM_PARENTNOTIFY, WM_CREATE | (std::uint64_t{ButtonId} << 16), button);
    }
    return button;
}

void Desktop::Click(WindowHandle button) {
    WindowHandle parent = 0;
    int controlId = 0;
    {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(button);
        if (it == windows_.end()) {
            return;
        }
        parent = it->second.parent;
        controlId = it->second.controlId;
    }
    // The parent was read before this message. If a WM_LBUTTONUP callback destroys the parent,
    // Deliver finds no window and the WM_COMMAND goes nowhere.
    Deliver(button, WM_LBUTTONUP, 0, 0);
    // The button's own behaviour: it tells its parent of the click (notification code 0 in the high word).
    if (parent != 0) {
        // The id passes through uint32 so that a negative id is not sign-extended into the upper
        // 32 bits. For id 1, wParam is 1, with notification code 0 in the high word.
        Deliver(parent, WM_COMMAND, static_cast<std::uint64_t>(static_cast<std::uint32_t>(controlId)), button);
    }
}

bool Desktop::SetWindowText(WindowHandle window, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(window);
        if (it == windows_.end()) {
            return false;
        }
        // The text is stored before WM_SETTEXT, so answerers and watches that read WindowText see
        // the new text. The message itself carries none.
        it->second.text = text;
    }
    Deliver(window, WM_SETTEXT, 0, 0);
    return true;
}

void Desktop::CloseWindow(WindowHandle window) {
    if (!IsWindow(window)) {
        return;
    }
    // The answer to WM_CLOSE is ignored, so the window is destroyed whatever it answers. If a
    // WM_CLOSE callback already destroyed it, DestroyWindow finds nothing to collect.
    Deliver(window, WM_CLOSE, 0, 0);
    DestroyWindow(window);
}

void Desktop::DestroyWindow(WindowHandle window) {
    std::vector<WindowHandle> doomed;
    {
        std::lock_guard lock(mutex_);
        if (window == programManager_) {
            // The shell's own window outlives the program; hooks re-find it by class and text anyway.
            return;
        }
        CollectSubtree(window, doomed);
    }
    // WM_DESTROY goes out while every doomed window still exists, so handlers can still query it.
    for (const WindowHandle handle : doomed) {
        Deliver(handle, WM_DESTROY, 0, 0);
    }
    // Answerers and callbacks are released after the lock: their captures may use the desktop as they go.
    std::vector<std::shared_ptr<const void>> released;
    // `released` is declared before this guard, so it is destroyed after the guard unlocks.
    // Answerer and callback teardown therefore runs without the lock.
    std::lock_guard lock(mutex_);
    for (const WindowHandle handle : doomed) {
        const auto it = windows_.find(handle);
        // A window may already be gone if a WM_DESTROY handler destroyed it.
        if (it == windows_.end()) {
            continue;
        }
        released.push_back(std::move(it->second.answerer));
        windows_.erase(it);
        if (foreground_ == handle) {
            foreground_ = 0;
        }
    }
    // Watches on any of the destroyed windows are dropped too, so no later message can reach them.
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (std::find(doomed.begin(), doomed.end(), it->second.window) != doomed.end()) {
            released.push_back(std::move(it->second.callback));
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
}

bool Desktop::IsWindow(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    return windows_.contains(window);
}

WindowHandle Desktop::FindWindow(const std::string& className, const std::optional<std::string>& text) const {
    return FindChildWindow(0, 0, className, text);
}

WindowHandle Desktop::FindChildWindow(WindowHandle parent, WindowHandle after,
                                      const std::optional<std::string>& className,
                                      const std::optional<std::string>& text) const {
    std::lock_guard lock(mutex_);
    if (parent != 0 && !windows_.contains(parent)) {
        return 0;
    }
    // Handles grow with age, so the map's order is the oldest-first order of the windows.
    auto it = after == 0 ? windows_.begin() : windows_.upper_bound(after);
    for (; it != windows_.end(); ++it) {
        const Window& w = it->second;
        if (w.parent == parent && (!className || w.className == *className) && (!text || w.text == *text)) {
            return it->first;
        }
    }
    return 0;
}

WindowHandle Desktop::GetParent(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.parent;
}

std::vector<WindowHandle> Desktop::Children(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    std::vector<WindowHandle> children;
    // Window 0 gives an empty list rather than the top-level windows.
    if (window == 0 || !windows_.contains(window)) {
        return children;
    }
    for (const auto& [handle, w] : windows_) {
        if (w.parent == window) {
            children.push_back(handle);
        }
    }
    return children;
}

WindowHandle Desktop::GetForegroundWindow() const {
    std::lock_guard lock(mutex_);
    return foreground_;
}

// Unlike BringUp, this accepts child windows too and sends no message.
void Desktop::SetForegroundWindow(WindowHandle window) {
    std::lock_guard lock(mutex_);
    if (windows_.contains(window)) {
        foreground_ = window;
    }
}

// Each getter returns a copy made under the lock, so the value stays valid after other threads
// change the window.
std::optional<std::string> Desktop::WindowText(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) {
        return std::nullopt;
    }
    return it->second.text;
}

std::optional<std::string> Desktop::WindowClass(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) {
        return std::nullopt;
    }
    return it->second.className;
}

std::optional<WindowRect> Desktop::WindowPlace(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) {
        return std::nullopt;
    }
    return it->second.rect;
}

std::optional<int> Desktop::ControlId(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) {
        return std::nullopt;
    }
    return it->second.controlId;
}

void Desktop::SetAnswerer(WindowHandle window, Answerer answerer) {
    // The function is wrapped in a shared_ptr before locking, so the allocation happens outside
    // the lock. Deliver holds its own copy, so an answerer replaced mid-call stays alive until
    // that call returns.
    std::shared_ptr<const Answerer> shared;
    if (answerer) {
        shared = std::make_shared<const Answerer>(std::move(answerer));
    }
    std::shared_ptr<const Answerer> old;
    {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(window);
        if (it == windows_.end()) {
            return;
        }
        old = std::exchange(it->second.answerer, std::move(shared));
    }
    // `old` is released here, outside the lock: its captures may own things whose teardown uses the desktop.
}

std::int64_t Desktop::SendMessage(WindowHandle window, WindowMessage message, std::uint64_t wParam,
                                  std::int64_t lParam) {
    return Deliver(window, message, wParam, lParam);
}

Desktop::WatchId Desktop::Watch(WindowHandle window, std::vector<WindowMessage> messages, WatchCallback callback) {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(window) || !callback) {
        return 0;
    }
    // Ids start at 1 and only grow, so 0 can mean "not watched".
    const WatchId id = nextWatch_++;
    watches_[id] = WatchEntry{window, std::move(messages), std::make_shared<const WatchCallback>(std::move(callback))};
    return id;
}

void Desktop::Unwatch(WatchId id) {
    // `old` is declared before the guard, so the removed callback is destroyed after the mutex is
    // unlocked.
    std::shared_ptr<const WatchCallback> old;
    std::lock_guard lock(mutex_);
    const auto it = watches_.find(id);
    if (it != watches_.end()) {
        old = std::move(it->second.callback);
        watches_.erase(it);
    }
}

std::int64_t Desktop::Deliver(WindowHandle window, WindowMessage message, std::uint64_t wParam, std::int64_t lParam) {
    std::shared_ptr<const Answerer> answerer;
    std::vector<WatchId> interested;
    {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(window);
        if (it == windows_.end()) {
            return 0;
        }
        answerer = it->second.answerer;
        // Interested ids are gathered in ascending order, which is registration order, and the
        // callbacks run in that order. Watches added during the delivery are not told of this
        // message.
        for (const auto& [id, watch] : watches_) {
            if (watch.window == window &&
                std::find(watch.messages.begin(), watch.messages.end(), message) != watch.messages.end()) {
                interested.push_back(id);
            }
        }
    }
    // The answerer runs unlocked. It may destroy the window, and then the watch lookups below fail
    // and the watches hear nothing.
    const std::int64_t answer = answerer ? (*answerer)(message, wParam, lParam) : 0;
    for (const WatchId id : interested) {
        std::shared_ptr<const WatchCallback> callback;
        {
            // An earlier callback may have ended this watch; then it hears nothing more.
            std::lock_guard lock(mutex_);
            const auto it = watches_.find(id);
            if (it == watches_.end()) {
                continue;
            }
            // Copying the shared_ptr keeps the callback alive even if Unwatch runs during the
            // call.
            callback = it->second.callback;
        }
        (*callback)(window, message, wParam);
    }
    return answer;
}

// Called with the lock held. The order is preorder: each window comes before its children, and
// children come in handle order. Each level scans the whole map.
void Desktop::CollectSubtree(WindowHandle window, std::vector<WindowHandle>& out) const {
    if (!windows_.contains(window)) {
        return;
    }
    out.push_back(window);
    for (const auto& [handle, w] : windows_) {
        if (w.parent == window) {
            CollectSubtree(handle, out);
        }
    }
}

} // namespace kestrelite
