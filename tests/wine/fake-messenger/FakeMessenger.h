#pragma once

// The fake messenger: opens the windows the tests ask for on its standard input and reports on its standard
// output what happened to them, as seen from inside the process (lines of TAB-separated fields, text escaped as
// in the helper's protocol).
//
// Commands:
//   open LABEL KIND [TEXT]  KIND: buddylist; im (TEXT - Instant Message, class AIM_IMessage); im-late (the same,
//                           its title set a second after it is shown); decoy-title (an IM title, another class);
//                           decoy-class (the IM class, title TEXT); wizard (the profile wizard, its profile text
//                           TEXT); dialog (a wizard titled "Wizard")            -> opened LABEL HWND
//   title LABEL TEXT        sets the window's title                          -> titled LABEL
//   close LABEL             destroys the window                              -> closed LABEL
//   text LABEL              the wizard's profile text                        -> text LABEL TEXT
//   button LABEL            the wizard's child with id 1 -> button LABEL HWND X Y WIDTH HEIGHT CLASS CAPTION STYLE
//                           DEFAULTFONT SCREENX SCREENY (its centre on the screen), or: none LABEL
//   click LABEL             BM_CLICK to the wizard's child with id 1         -> clicked LABEL
//   quit, or the end of input: the fake ends.
// Unprompted: ready (once at start), retitled LABEL (an im-late got its title), command LABEL ID (a wizard got
// WM_COMMAND from its child ID), error TEXT (a command it did not understand).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "winehelper/StdinReader.h"

namespace kestrelite::fakemessenger {

class FakeMessenger {
public:
    /// Runs until its input ends or a quit command; returns the exit status.
    static int Run(HINSTANCE instance);

private:
    struct Opened {
        HWND window = nullptr;
        HWND profileText = nullptr; // wizards only: the Ate32Class control
        std::wstring lateTitle;     // im-late only: the title it gets after its timer
    };

    FakeMessenger(HINSTANCE instance, HWND inputWindow);

    static LRESULT CALLBACK InputProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool RegisterClasses();
    void OnInput();
    void Execute(const std::vector<std::string>& fields);
    void Open(const std::string& label, const std::string& kind, const std::string& text);
    HWND OpenWizard(const std::string& label, const wchar_t* title, const std::string& text);
    HWND OpenTopLevel(const wchar_t* windowClass, const std::wstring& title);
    void ReportButton(const std::string& label, const Opened& opened);
    std::string LabelOf(HWND window) const;

    HINSTANCE instance_;
    HWND inputWindow_;
    int opened_ = 0; // how many windows were opened: each one is placed a little further down and right
    std::map<std::string, Opened> windows_;
    std::unique_ptr<winehelper::StdinReader> reader_;
};

} // namespace kestrelite::fakemessenger
