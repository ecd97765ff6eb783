#include "winehelper/WindowText.h"

#include <cwchar>

#include "winehelper/LineProtocol.h"

namespace kestrelite::winehelper {

HWND WindowFromNumber(std::uint64_t number) {
    if (number > UINTPTR_MAX) {
        return nullptr;
    }
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(number));
}

std::uint64_t NumberOfWindow(HWND window) {
    return reinterpret_cast<std::uintptr_t>(window);
}

std::wstring WindowTitle(HWND window) {
    // Every UTF-16 unit gives at least one byte of UTF-8: one unit more than MaxTitleBytes covers what CutTitle keeps
    // of a title of any length.
    const int longest = static_cast<int>(MaxTitleBytes) + 1;
    const int whole = GetWindowTextLengthW(window);
    const int length = whole > longest ? longest : whole;
    if (length <= 0) {
        return {};
    }
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, title.data(), length + 1);
    title.resize(got > 0 ? got : 0);
    return title;
}

std::wstring WindowClassName(HWND window) {
    wchar_t name[257] = {}; // class names have at most 256 characters
    const int got = GetClassNameW(window, name, 257);
    return std::wstring(name, got > 0 ? got : 0);
}

bool ReadControlText(HWND window, std::wstring& text) {
    // A zeroed buffer and its first NUL, not the answer's count: an ANSI window may count bytes.
    std::wstring buffer(MaxControlText + 1, L'\0');
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                            SMTO_ABORTIFHUNG, TextTimeoutMs, &copied) == 0) {
        return false;
    }
    buffer.resize(std::wcslen(buffer.c_str()));
    text = std::move(buffer);
    return true;
}

bool WriteControlText(HWND window, const std::wstring& text) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                               TextTimeoutMs, &result) != 0;
}

} // namespace kestrelite::winehelper
