#include "winehelper/Helper.h"

#include "winehelper/HookOrder.h"
#include "winehelper/LineProtocol.h"
#include "winehelper/Output.h"
#include "winehelper/WindowText.h"

namespace kestrelite::winehelper {

namespace {

constexpr UINT InputMessage = WM_APP + 1;
constexpr UINT_PTR ScanTimerId = 1;
constexpr UINT_PTR EarlyScanTimerId = 2;
constexpr UINT_PTR FinishTimerId = 4;
constexpr UINT ScanIntervalMs = 500;
// Wine reports a window's creation before it is shown: give it a moment to come up.
constexpr UINT EarlyScanDelayMs = 40;
// How long the end waits for the placed buttons to report their destruction.
constexpr UINT FinishTimeoutMs = 2000;

// WinEvent callbacks carry no context of their own; there is one helper window per process.
HWND helperWindow = nullptr;

} // namespace

int Helper::Run(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Helper::WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = winehook::HelperWindowClass;
    if (RegisterClassExW(&windowClass) == 0) {
        return 1;
    }
    const HWND window =
        CreateWindowExW(0, winehook::HelperWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    MSG message;
    int status = 1;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            status = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1) {
            break;
        }
        DispatchMessageW(&message);
    }
    DestroyWindow(window);
    return status;
}

Helper::Helper(HWND window) : window_(window), placer_(window), runner_(window, placer_) {
    helperWindow = window;
    WriteLine(HelloLine());
    scanner_.ScanAndReport();
    SetTimer(window_, ScanTimerId, ScanIntervalMs, nullptr);
    // Wine 8 delivers only some of these events out of context (creation and focus); they only make a scan
    // come early, the timer's scan decides.
    createHook_ = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_NAMECHANGE, nullptr, &Helper::OnWinEvent, 0, 0,
                                  WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    foregroundHook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, &Helper::OnWinEvent, 0,
                                      0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    reader_ = std::make_unique<StdinReader>(window_, InputMessage);
}

Helper::~Helper() {
    if (createHook_ != nullptr) {
        UnhookWinEvent(createHook_);
    }
    if (foregroundHook_ != nullptr) {
        UnhookWinEvent(foregroundHook_);
    }
    helperWindow = nullptr;
}

void CALLBACK Helper::OnWinEvent(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (object != OBJID_WINDOW || child != CHILDID_SELF || window == nullptr || helperWindow == nullptr) {
        return;
    }
    if (GetAncestor(window, GA_PARENT) == GetDesktopWindow()) {
        SetTimer(helperWindow, EarlyScanTimerId, EarlyScanDelayMs, nullptr);
    }
}

LRESULT CALLBACK Helper::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* helper = reinterpret_cast<Helper*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_CREATE) {
        // Made here, so that every message after WM_CREATE finds it.
        helper = new Helper(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(helper));
        return 0;
    }
    if (message == WM_DESTROY && helper != nullptr) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete helper;
        return 0;
    }
    if (helper != nullptr && helper->Handle(message, wParam, lParam)) {
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool Helper::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    static const UINT placedMessage = RegisterWindowMessageW(winehook::PlacedMessageName);
    static const UINT clickedMessage = RegisterWindowMessageW(winehook::ClickedMessageName);
    static const UINT destroyedMessage = RegisterWindowMessageW(winehook::DestroyedMessageName);
    const auto button = reinterpret_cast<HWND>(wParam);
    if (message == InputMessage) {
        OnInput();
    } else if (message == WM_TIMER && (wParam == ScanTimerId || wParam == EarlyScanTimerId)) {
        if (wParam == EarlyScanTimerId) {
            KillTimer(window_, EarlyScanTimerId);
        }
        scanner_.ScanAndReport();
    } else if (message == WM_TIMER && wParam == PlacementTimerId) {
        runner_.OnPlacementTimeout();
        FinishWhenDone();
    } else if (message == WM_TIMER && wParam == FinishTimerId) {
        PostQuitMessage(0);
    } else if (message == placedMessage) {
        runner_.OnPlaced(button, static_cast<std::uint32_t>(lParam));
        FinishWhenDone();
    } else if (message == clickedMessage) {
        // Also for a button that an earlier helper placed: the program may still know it.
        if (!placer_.Discarded(button)) {
            WriteLine(ClickedLine(NumberOfWindow(button)));
        }
    } else if (message == destroyedMessage) {
        if (!placer_.Discarded(button)) {
            WriteLine(DestroyedLine(NumberOfWindow(button)));
        }
        placer_.Forget(button);
        FinishWhenDone();
    } else {
        return false;
    }
    return true;
}

void Helper::OnInput() {
    runner_.Add(reader_->TakeLines());
    runner_.Run();
    FinishWhenDone();
}

void Helper::FinishWhenDone() {
    if (!reader_->Ended() || !runner_.Idle()) {
        return;
    }
    if (!finishing_) {
        finishing_ = true;
        KillTimer(window_, ScanTimerId);
        placer_.RemoveAll();
        SetTimer(window_, FinishTimerId, FinishTimeoutMs, nullptr);
    }
    if (!placer_.HoldsButtons()) {
        PostQuitMessage(0);
    }
}

} // namespace kestrelite::winehelper
