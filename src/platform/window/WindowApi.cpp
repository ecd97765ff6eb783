#include "platform/window/WindowApi.h"

#include <algorithm>

#include "core/Utf8.h"

namespace kestrelite {
namespace {

// The buffers the program has always read into: 255 characters for a title, 13 for a class name and
// 1025 for a control's text, each holding one terminating NUL. Titles and texts are UTF-8 and are cut by
// characters, never inside one.
constexpr std::size_t MaxTitle = 254;
constexpr std::size_t MaxClass = 12;
constexpr std::size_t MaxControlText = 1024;

} // namespace

std::string GetWindowTitle(const Desktop& desktop, WindowHandle window) {
    return std::string(Utf8Prefix(desktop.WindowText(window).value_or(""), MaxTitle));
}

std::string GetWindowClass(const Desktop& desktop, WindowHandle window) {
    return desktop.WindowClass(window).value_or("").substr(0, MaxClass);
}

WindowHandle CreateButton(Desktop& desktop, const std::string& caption, WindowHandle parent, int x, int y, int width,
                          int height) {
    return desktop.CreateButton(parent, caption, WindowRect{x, y, width, height});
}

std::string GetControlText(const Desktop& desktop, WindowHandle window) {
    std::string text(Utf8Prefix(desktop.WindowText(window).value_or(""), MaxControlText));
    std::erase(text, '\0');
    return text;
}

void SetControlText(Desktop& desktop, WindowHandle window, const std::string& text) {
    desktop.SetWindowText(window, text);
}

} // namespace kestrelite
