/*
 * Implements the Ate32Class window procedure: the control's text lives in a heap string attached
 * as a window property, created on WM_NCCREATE and freed on WM_NCDESTROY, and every text message
 * works on that string, which AteControlText reads directly.
 */
#include "AteControl.h"

#include <algorithm>
#include <cstring>

namespace kestrelite::fakemessenger {

namespace {

constexpr char TextProperty[] = "FakeMessenger.AteText";

std::string* StoredText(HWND control) {
    return static_cast<std::string*>(GetPropA(control, TextProperty));
}

LRESULT CALLBACK AteProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // The first message a window gets, so the string exists before any text message; it then falls
    // through to DefWindowProcA so creation goes on.
    case WM_NCCREATE:
        SetPropA(control, TextProperty, new std::string);
        break;
    // The window's last message: the string is deleted before the property is removed.
    case WM_NCDESTROY:
        delete StoredText(control);
        RemovePropA(control, TextProperty);
        break;
    // Not passed to DefWindowProcA, so the default window text stays empty; a null text clears the
    // string.
    case WM_SETTEXT:
        if (std::string* text = StoredText(control)) {
            *text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        }
        return TRUE;
    case WM_GETTEXTLENGTH:
        if (std::string* text = StoredText(control)) {
            return static_cast<LRESULT>(text->size());
        }
        return 0;
    case WM_GETTEXT: {
        std::string* text = StoredText(control);
        if (text == nullptr || wParam == 0) {
            return 0;
        }
        // Room for wParam - 1 bytes plus the terminator: text "hello" with wParam 4 copies "hel"
        // and returns 3.
        const std::size_t copied = std::min<std::size_t>(text->size(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text->data(), copied);
        reinterpret_cast<char*>(lParam)[copied] = '\0';
        return static_cast<LRESULT>(copied);
    }
    default:
        break;
    }
    return DefWindowProcA(control, message, wParam, lParam);
}

} // namespace

bool RegisterAteControl(HINSTANCE instance) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &AteProcedure;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = AteControlClass;
    return RegisterClassA(&windowClass) != 0;
}

// Empty when the property is missing.
std::string AteControlText(HWND control) {
    const std::string* text = StoredText(control);
    return text != nullptr ? *text : std::string();
}

} // namespace kestrelite::fakemessenger
