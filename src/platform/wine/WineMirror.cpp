#include "platform/wine/WineMirror.h"

#include <utility>
#include <vector>

#include "core/ControlTextLimit.h"

namespace kestrelite {

WineMirror::WineMirror(Desktop& desktop, SendRequest send, Log log, Tell tell)
    : desktop_(desktop), send_(std::move(send)), log_(std::move(log)), tell_(std::move(tell)) {}

WineMirror::~WineMirror() {
    for (const auto& [local, mirror] : mirrors_) {
        desktop_.Unwatch(mirror.watch);
    }
}

void WineMirror::HelperStarted() {
    // The new helper reports every window afresh, untitled ones included.
    untitled_.clear();
    confirmed_.clear();
    reconciling_ = true;
}

void WineMirror::Reconciled() {
    if (!reconciling_) {
        return;
    }
    reconciling_ = false;
    std::vector<WindowHandle> missing;
    for (const auto& [local, mirror] : mirrors_) {
        if (mirror.kind == Kind::TopLevel && !confirmed_.contains(mirror.remote)) {
            missing.push_back(local);
        }
    }
    confirmed_.clear();
    for (const WindowHandle local : missing) {
        desktop_.CloseWindow(local);
    }
}

void WineMirror::Handle(const NewWindowReport& report) {
    if (const WindowHandle local = LocalOf(report.window); local != 0) {
        // Seen again by a restarted helper: it stays, without a second announcement.
        if (reconciling_) {
            confirmed_.insert(report.window);
        }
        if (!report.title.empty()) {
            SetTextQuietly(local, report.title);
        }
        return;
    }
    if (report.title.empty()) {
        // An IM window may get its title only after it was created: it counts once it has one.
        untitled_[report.window] = report.className;
        return;
    }
    Announce(report.window, report.className, report.title);
}

void WineMirror::Handle(const TitleReport& report) {
    if (const WindowHandle local = LocalOf(report.window); local != 0) {
        SetTextQuietly(local, report.title);
        return;
    }
    const auto untitled = untitled_.find(report.window);
    if (untitled != untitled_.end() && !report.title.empty()) {
        const std::string className = untitled->second;
        Announce(report.window, className, report.title);
    }
}

void WineMirror::Handle(const GoneReport& report) {
    untitled_.erase(report.window);
    if (const WindowHandle local = LocalOf(report.window); local != 0) {
        desktop_.CloseWindow(local); // the WM_DESTROY watches forget it and its children
    }
}

void WineMirror::Handle(const ClickedReport& report) {
    const WindowHandle button = LocalOf(report.button);
    const WindowHandle wizard = desktop_.GetParent(button);
    const RemoteWindow remoteWizard = RemoteOf(wizard);
    if (button == 0 || remoteWizard == 0) {
        return;
    }
    // The editor reads the wizard's profile control from the desktop: mirror its controls before the click.
    send_(TreeRequest{remoteWizard},
          [this, wizard, button](const RequestAnswer& answer) { ClickAfterTree(wizard, button, answer); });
}

void WineMirror::Handle(const DestroyedReport& report) {
    if (const WindowHandle button = LocalOf(report.button); button != 0) {
        desktop_.DestroyWindow(button);
    }
}

WindowHandle WineMirror::LocalOf(RemoteWindow remote) const {
    const auto it = localOf_.find(remote);
    return it == localOf_.end() ? 0 : it->second;
}

RemoteWindow WineMirror::RemoteOf(WindowHandle local) const {
    const auto it = mirrors_.find(local);
    return it == mirrors_.end() ? 0 : it->second.remote;
}

void WineMirror::Announce(RemoteWindow remote, const std::string& className, const std::string& title) {
    untitled_.erase(remote);
    const WindowHandle local = desktop_.AddWindow(className, title);
    Map(remote, local, Kind::TopLevel);
    if (reconciling_) {
        confirmed_.insert(remote);
    }
    desktop_.BringUp(local);
}

void WineMirror::Map(RemoteWindow remote, WindowHandle local, Kind kind) {
    std::vector<WindowMessage> messages{WM_DESTROY};
    if (kind == Kind::TopLevel) {
        messages.push_back(WM_PARENTNOTIFY);
    } else if (kind == Kind::Control) {
        messages.push_back(WM_SETTEXT);
    }
    const Desktop::WatchId watch =
        desktop_.Watch(local, std::move(messages),
                       [this](WindowHandle w, WindowMessage m, std::uint64_t wParam) { OnWatched(w, m, wParam); });
    mirrors_[local] = Mirror{remote, kind, watch};
    localOf_[remote] = local;
}

void WineMirror::Forget(WindowHandle local) {
    buttonsAsked_.erase(local);
    const auto it = mirrors_.find(local);
    if (it == mirrors_.end()) {
        return;
    }
    // The desktop drops a destroyed window's watches itself.
    if (const auto back = localOf_.find(it->second.remote); back != localOf_.end() && back->second == local) {
        localOf_.erase(back);
    }
    mirrors_.erase(it);
}

void WineMirror::SetTextQuietly(WindowHandle local, const std::string& text) {
    if (desktop_.WindowText(local) == text) {
        return;
    }
    const bool wasApplying = std::exchange(applying_, true);
    desktop_.SetWindowText(local, text);
    applying_ = wasApplying;
}

void WineMirror::OnWatched(WindowHandle local, WindowMessage message, std::uint64_t wParam) {
    if (message == WM_DESTROY) {
        Forget(local);
    } else if (message == WM_PARENTNOTIFY && (wParam & 0xFFFF) == WM_CREATE) {
        AskForButtons(local);
    } else if (message == WM_SETTEXT && !applying_) {
        WriteText(local);
    }
}

void WineMirror::WriteText(WindowHandle local) {
    std::string text = desktop_.WindowText(local).value_or("");
    // A line that long would be dropped by the helper unread, and the user would never know.
    if (const std::optional<std::string> tooLong = ControlTextTooLong(text)) {
        log_("a text of " + std::to_string(text.size()) + " bytes was not written to the messenger's control");
        tell_(*tooLong);
        return;
    }
    send_(SetTextRequest{RemoteOf(local), std::move(text)}, [this](const RequestAnswer& answer) {
        if (!answer.ok) {
            log_("the text of the messenger's profile control could not be written: " + answer.reason);
        }
    });
}

void WineMirror::AskForButtons(WindowHandle parent) {
    const RemoteWindow remoteParent = RemoteOf(parent);
    for (const WindowHandle child : desktop_.Children(parent)) {
        if (desktop_.WindowClass(child) != "BUTTON" || mirrors_.contains(child) || buttonsAsked_.contains(child)) {
            continue;
        }
        buttonsAsked_.insert(child);
        const WindowRect place = desktop_.WindowPlace(child).value_or(WindowRect{});
        send_(ButtonRequest{remoteParent, desktop_.WindowText(child).value_or(""), place.x, place.y, place.width,
                            place.height},
              [this, child](const RequestAnswer& answer) { ButtonAnswered(child, answer); });
    }
}

void WineMirror::ButtonAnswered(WindowHandle button, const RequestAnswer& answer) {
    const std::optional<RemoteWindow> remote =
        answer.ok && !answer.fields.empty() ? ParseUnsigned(answer.fields.front()) : std::nullopt;
    if (!remote || *remote == 0) {
        log_("the wizard button could not be placed: " + (answer.ok ? std::string("no button") : answer.reason));
        return;
    }
    // The wizard may have closed while the helper placed the button; then it went with it.
    if (!desktop_.IsWindow(button)) {
        buttonsAsked_.erase(button);
        return;
    }
    buttonsAsked_.erase(button);
    Map(*remote, button, Kind::Button);
}

void WineMirror::ClickAfterTree(WindowHandle wizard, WindowHandle button, const RequestAnswer& answer) {
    if (answer.ok && desktop_.IsWindow(wizard)) {
        MirrorControls(wizard, answer.children);
    } else if (!answer.ok) {
        log_("the wizard's controls could not be read: " + answer.reason);
    }
    // Without the controls the click still shows the menu; the editor then finds no profile control.
    if (desktop_.IsWindow(button)) {
        desktop_.Click(button);
    }
}

void WineMirror::MirrorControls(WindowHandle wizard, const std::vector<ChildReport>& children) {
    const RemoteWindow remoteWizard = RemoteOf(wizard);
    std::set<WindowHandle> present;
    for (const ChildReport& child : children) {
        if (const WindowHandle known = LocalOf(child.window); known != 0) {
            present.insert(known);
            if (mirrors_.at(known).kind == Kind::Control) {
                SetTextQuietly(known, child.text);
            }
            continue;
        }
        // Parents come before their children; a child of an unknown parent is left out.
        const WindowHandle parent = child.parent == remoteWizard ? wizard : LocalOf(child.parent);
        if (parent == 0 || TopLevelOf(parent) != wizard) {
            continue;
        }
        const WindowHandle local =
            desktop_.AddWindow(child.className, child.text, parent,
                               WindowRect{child.x, child.y, child.width, child.height}, child.controlId);
        if (local != 0) {
            Map(child.window, local, Kind::Control);
            present.insert(local);
        }
    }
    std::vector<WindowHandle> stale;
    for (const auto& [local, mirror] : mirrors_) {
        if (mirror.kind == Kind::Control && !present.contains(local) && TopLevelOf(local) == wizard) {
            stale.push_back(local);
        }
    }
    for (const WindowHandle local : stale) {
        // An earlier one's destruction may have taken it along already; destroying a missing window does nothing.
        desktop_.DestroyWindow(local);
    }
}

WindowHandle WineMirror::TopLevelOf(WindowHandle local) const {
    while (const WindowHandle parent = desktop_.GetParent(local)) {
        local = parent;
    }
    return local;
}

} // namespace kestrelite
