#pragma once

// The helper as a whole: a hidden message window on the main thread that runs the window scan, answers the
// requests, receives the hook DLL's messages and ends the helper when its input ends.

#include <memory>

#include <windows.h>

#include "winehelper/ButtonPlacer.h"
#include "winehelper/RequestRunner.h"
#include "winehelper/StdinReader.h"
#include "winehelper/WindowScanner.h"

namespace kestrelite::winehelper {

class Helper {
public:
    /// Runs the helper until its standard input ends; returns the exit status (0 after a normal end).
    static int Run(HINSTANCE instance);

private:
    explicit Helper(HWND window);
    ~Helper();

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void CALLBACK OnWinEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD thread,
                                    DWORD time);
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInput();
    void FinishWhenDone();

    HWND window_;
    WindowScanner scanner_;
    ButtonPlacer placer_;
    RequestRunner runner_;
    HWINEVENTHOOK createHook_ = nullptr;
    HWINEVENTHOOK foregroundHook_ = nullptr;
    bool finishing_ = false;
    std::unique_ptr<StdinReader> reader_; // last: it posts to the window as soon as it starts
};

} // namespace kestrelite::winehelper
