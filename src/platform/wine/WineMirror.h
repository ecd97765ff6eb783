#pragma once

// Keeps the Wine prefix's windows in the desktop, from the helper's reports, so the window hooks see them as
// they would see the messenger's own windows:
// - a top-level window with a title comes as a new window in the foreground (AddWindow, then BringUp); one
//   first seen untitled comes when it first gets a title; a new title is set with SetWindowText; a window
//   gone is closed (WM_CLOSE, then it goes with its children);
// - a button placed into a mirrored window (the desktop tells the parent with WM_PARENTNOTIFY) is asked of the
//   helper with its caption, place and size, and mapped to the helper's button when it answers;
// - a click on that button first mirrors the wizard's controls afresh (a tree request), then clicks the local
//   button; its destruction destroys the local button;
// - a new text set on a mirrored control by this program (WM_SETTEXT) is written to the helper's control; one too
//   long for the helper's line (ControlTextTooLong) is not, and the user is told why.
// After a restart of the helper its first scan is matched against the mirrors: windows still there stay
// without a second announcement, the others close once Reconciled is called.
// Runs on the user-interface thread only.

#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/wine/HelperProtocol.h"
#include "platform/window/Desktop.h"

namespace kestrelite {

class WineMirror {
public:
    using Done = std::function<void(const RequestAnswer& answer)>;
    /// Sends a request to the helper; done runs once, later, with the answer or the failure.
    using SendRequest = std::function<void(HelperRequest request, Done done)>;
    /// A line for the log: a request that failed.
    using Log = std::function<void(const std::string& line)>;
    /// A message for the user: a text that could not be written.
    using Tell = std::function<void(const std::string& text)>;

    /// The desktop must outlive the mirror.
    WineMirror(Desktop& desktop, SendRequest send, Log log, Tell tell);
    /// Ends the mirror's watches; the mirrored windows stay in the desktop, unannounced.
    ~WineMirror();
    WineMirror(const WineMirror&) = delete;
    WineMirror& operator=(const WineMirror&) = delete;

    /// A (re)started helper said hello: its first scan follows, matched against the windows mirrored so far.
    void HelperStarted();
    /// The first scan is over: mirrored top-level windows that it did not report close.
    void Reconciled();

    void Handle(const NewWindowReport& report);
    void Handle(const TitleReport& report);
    void Handle(const GoneReport& report);
    void Handle(const ClickedReport& report);
    void Handle(const DestroyedReport& report);

    /// The local window that mirrors a window of the prefix, or 0.
    WindowHandle LocalOf(RemoteWindow remote) const;
    /// The prefix's window that a local window mirrors, or 0.
    RemoteWindow RemoteOf(WindowHandle local) const;

private:
    enum class Kind { TopLevel, Control, Button };
    struct Mirror {
        RemoteWindow remote = 0;
        Kind kind = Kind::TopLevel;
        Desktop::WatchId watch = 0;
    };

    void Announce(RemoteWindow remote, const std::string& className, const std::string& title);
    void Map(RemoteWindow remote, WindowHandle local, Kind kind);
    void Forget(WindowHandle local);
    void SetTextQuietly(WindowHandle local, const std::string& text);
    void WriteText(WindowHandle local);
    void OnWatched(WindowHandle local, WindowMessage message, std::uint64_t wParam);
    void AskForButtons(WindowHandle parent);
    void ButtonAnswered(WindowHandle button, const RequestAnswer& answer);
    void ClickAfterTree(WindowHandle wizard, WindowHandle button, const RequestAnswer& answer);
    void MirrorControls(WindowHandle wizard, const std::vector<ChildReport>& children);
    WindowHandle TopLevelOf(WindowHandle local) const;

    Desktop& desktop_;
    SendRequest send_;
    Log log_;
    Tell tell_;
    std::map<WindowHandle, Mirror> mirrors_;
    std::map<RemoteWindow, WindowHandle> localOf_;
    std::map<RemoteWindow, std::string> untitled_; // seen without a title: class name
    std::set<WindowHandle> buttonsAsked_;
    std::set<RemoteWindow> confirmed_;
    bool reconciling_ = false;
    bool applying_ = false; // true while a report changes the desktop: its WM_SETTEXT is not written back
};

} // namespace kestrelite
