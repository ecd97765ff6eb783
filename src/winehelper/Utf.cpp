#include "winehelper/Utf.h"

#include <windows.h>

namespace kestrelite::winehelper {

std::string ToUtf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string converted(bytes > 0 ? bytes : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, converted.data(), bytes, nullptr, nullptr);
    return converted;
}

std::wstring ToUtf16(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring converted(units > 0 ? units : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, converted.data(), units);
    return converted;
}

} // namespace kestrelite::winehelper
