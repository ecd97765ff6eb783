// The hook DLL: loaded into the messenger's UI thread by the helper's WH_GETMESSAGE hook, it creates the
// wizard button inside the messenger's process (so Wine paints it and the helper never holds the wizard up)
// and tells the helper about the button's clicks and its end.

#include <windows.h>

#include "winehelper/HookOrder.h"

namespace {

using namespace kestrelite::winehook;

constexpr wchar_t OldProcedureProperty[] = L"Kestrelite.WineHook.OldProc";
constexpr wchar_t ReportToProperty[] = L"Kestrelite.WineHook.ReportTo";
constexpr int ButtonControlId = 1;

HINSTANCE module = nullptr;

/// A registered message's number, looked up once: the hook runs for every message of the messenger's thread.
UINT Registered(UINT& cache, const wchar_t* name) {
    if (cache == 0) {
        cache = RegisterWindowMessageW(name);
    }
    return cache;
}

UINT placeMessage = 0;
UINT placedMessage = 0;
UINT clickedMessage = 0;
UINT destroyedMessage = 0;
UINT removeMessage = 0;

/// Where the button's news go: the helper's window it was placed from, or, when that helper has gone, the
/// window of the helper that came after it.
HWND Helper(HWND button) {
    auto helper = static_cast<HWND>(GetPropW(button, ReportToProperty));
    if (!IsWindow(helper)) {
        helper = FindWindowExW(HWND_MESSAGE, nullptr, HelperWindowClass, nullptr);
        SetPropW(button, ReportToProperty, helper);
    }
    return helper;
}

/// The button's own procedure in front of the button class's: it reports, and leaves every message to the
/// class, so the button behaves as any other (its parent gets WM_COMMAND with the button's id on a click).
LRESULT CALLBACK ButtonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto previous = reinterpret_cast<WNDPROC>(GetPropW(button, OldProcedureProperty));
    if (message == Registered(removeMessage, RemoveMessageName)) {
        DestroyWindow(button);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostMessageW(Helper(button), Registered(destroyedMessage, DestroyedMessageName),
                     reinterpret_cast<WPARAM>(button), 0);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(button, OldProcedureProperty);
        RemovePropW(button, ReportToProperty);
    }
    const LRESULT result = CallWindowProcW(previous, button, message, wParam, lParam);
    if (message == WM_LBUTTONUP) {
        // After the class's handling, so the parent already has its WM_COMMAND when the helper reports.
        PostMessageW(Helper(button), Registered(clickedMessage, ClickedMessageName), reinterpret_cast<WPARAM>(button),
                     0);
    }
    return result;
}

/// Reads the helper's order; false when it is gone or is another order than the one posted.
bool ReadOrder(DWORD helperProcess, std::uint32_t number, HWND parent, PlacementOrder& order) {
    const HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, OrderMappingName(helperProcess).c_str());
    if (mapping == nullptr) {
        return false;
    }
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(PlacementOrder));
    bool read = false;
    if (view != nullptr) {
        order = *static_cast<const PlacementOrder*>(view);
        order.caption[MaxCaption] = L'\0';
        read = order.number == number && order.parent == parent;
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return read;
}

HWND CreateButton(const PlacementOrder& order) {
    const HWND button =
        CreateWindowExW(0, L"BUTTON", order.caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP, order.x, order.y, order.width,
                        order.height, order.parent, reinterpret_cast<HMENU>(ButtonControlId), module, nullptr);
    if (button == nullptr) {
        return nullptr;
    }
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    SetPropW(button, ReportToProperty, order.reportTo);
    SetPropW(button, OldProcedureProperty, reinterpret_cast<HANDLE>(GetWindowLongPtrW(button, GWLP_WNDPROC)));
    SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ButtonProcedure));
    return button;
}

void Place(HWND parent, DWORD helperProcess, std::uint32_t number) {
    PlacementOrder order{};
    if (!ReadOrder(helperProcess, number, parent, order)) {
        return;
    }
    // The buttons' procedure lives in this DLL: keep it loaded after the helper takes its hook out.
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&ButtonProcedure), &pinned);
    const HWND button = CreateButton(order);
    PostMessageW(order.reportTo, Registered(placedMessage, PlacedMessageName), reinterpret_cast<WPARAM>(button),
                 static_cast<LPARAM>(number));
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK KestreliteGetMessage(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG* message = reinterpret_cast<MSG*>(lParam);
        if (message->message == Registered(placeMessage, PlaceMessageName)) {
            Place(message->hwnd, static_cast<DWORD>(message->wParam), static_cast<std::uint32_t>(message->lParam));
            message->message = WM_NULL; // the order was for this hook, not for the wizard
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
