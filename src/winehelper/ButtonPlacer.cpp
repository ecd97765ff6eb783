#include "winehelper/ButtonPlacer.h"

#include <algorithm>

#include "winehelper/HookOrder.h"
#include "winehelper/Utf.h"
#include "winehelper/WindowText.h"

namespace kestrelite::winehelper {

using winehook::PlacementOrder;

namespace {

UINT RemoveMessage() {
    static const UINT message = RegisterWindowMessageW(winehook::RemoveMessageName);
    return message;
}

} // namespace

ButtonPlacer::ButtonPlacer(HWND reportTo) : reportTo_(reportTo) {}

ButtonPlacer::~ButtonPlacer() {
    for (const auto& [thread, hook] : hooks_) {
        UnhookWindowsHookEx(hook);
    }
    if (order_ != nullptr) {
        UnmapViewOfFile(order_);
    }
    if (mapping_ != nullptr) {
        CloseHandle(mapping_);
    }
    if (dll_ != nullptr) {
        FreeLibrary(dll_);
    }
}

bool ButtonPlacer::LoadHookDll(std::string& reason) {
    if (dll_ != nullptr) {
        return true;
    }
    // The DLL lies beside the helper; the hooked process loads it from that same path.
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        reason = "the helper's own path is unknown";
        return false;
    }
    path.resize(length);
    path.resize(path.find_last_of(L"\\/") + 1);
    path += winehook::HookDllName;
    dll_ = LoadLibraryW(path.c_str());
    if (dll_ == nullptr) {
        reason = "cannot load " + ToUtf8(path);
        return false;
    }
    // Through void*: FARPROC and HOOKPROC differ in their arguments, which -Wcast-function-type reports.
    procedure_ = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(dll_, winehook::HookProcedureName)));
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(PlacementOrder),
                                  winehook::OrderMappingName(GetCurrentProcessId()).c_str());
    order_ = mapping_ != nullptr ? MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(PlacementOrder)) : nullptr;
    if (procedure_ == nullptr || order_ == nullptr) {
        reason = "the hook DLL cannot be set up";
        return false;
    }
    return true;
}

bool ButtonPlacer::Order(const Request& request, std::uint32_t& number, std::string& reason) {
    const HWND parent = WindowFromNumber(request.window);
    if (parent == nullptr || !IsWindow(parent)) {
        reason = "no such window";
        return false;
    }
    if (!LoadHookDll(reason)) {
        return false;
    }
    const DWORD thread = GetWindowThreadProcessId(parent, nullptr);
    if (hooks_.find(thread) == hooks_.end()) {
        const HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, procedure_, dll_, thread);
        if (hook == nullptr) {
            reason = "cannot hook the window's thread";
            return false;
        }
        hooks_.emplace(thread, hook);
    }

    auto& order = *static_cast<PlacementOrder*>(order_);
    order = PlacementOrder{};
    order.number = ++lastNumber_;
    order.parent = parent;
    order.reportTo = reportTo_;
    order.x = request.x;
    order.y = request.y;
    order.width = request.width;
    order.height = request.height;
    const std::wstring caption = ToUtf16(request.text);
    std::copy_n(caption.begin(), std::min(caption.size(), winehook::MaxCaption), order.caption);

    static const UINT placeMessage = RegisterWindowMessageW(winehook::PlaceMessageName);
    if (!PostMessageW(parent, placeMessage, GetCurrentProcessId(), static_cast<LPARAM>(order.number))) {
        reason = "cannot post to the window";
        return false;
    }
    number = order.number;
    return true;
}

void ButtonPlacer::Adopt(HWND button) {
    buttons_.insert(button);
}

void ButtonPlacer::Discard(HWND button) {
    if (button != nullptr && PostMessageW(button, RemoveMessage(), 0, 0)) {
        discarded_.insert(button);
    }
}

void ButtonPlacer::Forget(HWND button) {
    buttons_.erase(button);
    discarded_.erase(button);
}

void ButtonPlacer::RemoveAll() {
    for (auto button = buttons_.begin(); button != buttons_.end();) {
        // A button that is gone already, or whose thread ended, sends no destroyed message: forget it now.
        button = PostMessageW(*button, RemoveMessage(), 0, 0) ? std::next(button) : buttons_.erase(button);
    }
}

} // namespace kestrelite::winehelper
