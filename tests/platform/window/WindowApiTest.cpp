/*
 * Checks the free functions that read and write window data through a Desktop. Titles, classes and
 * control text come back cut to fixed lengths. SetControlText stores text and raises WM_SETTEXT,
 * and CreateButton places an id-1 button. Each function takes the desktop explicitly alongside the
 * window handle.
 */
#include "platform/window/WindowApi.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

// The cases show the limits: a title keeps at most 254 characters, a class at most 12
// (AIM_IMessageWindow comes back as AIM_IMessage), and control text at most 1024. Counts are in
// UTF-8 characters, so 300 two-byte characters give a 508-byte title.
TEST(WindowApiTest, TitleClassAndControlTextAreCutToTheirBuffers) {
    Desktop desktop;
    struct Case {
        std::string name;
        std::string className;
        std::string text;
        std::string title;
        std::string windowClass;
        std::string controlText;
    };
    const std::string long300(300, 'x');
    const std::string long2000(2000, 'y');
    std::string accents300;
    for (int i = 0; i < 300; ++i) {
        accents300 += "\xC3\xA9";
    }
    std::string withNuls = std::string("a\0b", 3) + std::string(1021, 'c') + std::string("\0de", 3);
    // In the last case 253 x's plus one three-byte character fill exactly 254 characters, so the
    // title stops before the final z while control text keeps it. In the nuls case the title keeps
    // its NUL byte while control text drops it.
    const std::vector<Case> cases = {
        {"short", "Winamp v1.x", "1. A - B - Winamp", "1. A - B - Winamp", "Winamp v1.x", "1. A - B - Winamp"},
        {"exact class", "AIM_IMessage", "t", "t", "AIM_IMessage", "t"},
        {"long class", "AIM_IMessageWindow", "t", "t", "AIM_IMessage", "t"},
        {"long title", "C", long300, long300.substr(0, 254), "C", long300},
        {"long control text", "Ate32Class", long2000, long2000.substr(0, 254), "Ate32Class", long2000.substr(0, 1024)},
        // NULs are dropped after the cut: the 1024 characters read hold one NUL, so 1023 remain.
        {"nuls", "Ate32Class", withNuls, withNuls.substr(0, 254), "Ate32Class", "ab" + std::string(1021, 'c')},
        {"empty", "", "", "", "", ""},
        // Cuts count UTF-8 characters: 254 two-byte characters come back whole, a character is never split.
        {"long title in UTF-8", "C", accents300, accents300.substr(0, 2 * 254), "C", accents300},
        {"character at the cut", "C", std::string(253, 'x') + "\xE3\x81\x82z", std::string(253, 'x') + "\xE3\x81\x82",
         "C", std::string(253, 'x') + "\xE3\x81\x82z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case adds a new top-level window to the same desktop, and each handle is read back
        // through all three functions.
        const WindowHandle window = desktop.AddWindow(c.className, c.text);
        EXPECT_EQ(GetWindowTitle(desktop, window), c.title);
        EXPECT_EQ(GetWindowClass(desktop, window), c.windowClass);
        EXPECT_EQ(GetControlText(desktop, window), c.controlText);
    }
    // Handle 0 and missing handles read as empty strings rather than failing.
    EXPECT_EQ(GetWindowTitle(desktop, 0), "");
    EXPECT_EQ(GetWindowClass(desktop, 0x7ffffff0), "");
    EXPECT_EQ(GetControlText(desktop, 0x7ffffff0), "");
}

// The watch hears WM_SETTEXT after the text is in place, and a missing window gets no message.
TEST(WindowApiTest, SetControlTextWritesTheTextAndReportsSetText) {
    Desktop desktop;
    const WindowHandle control = desktop.AddWindow("Ate32Class", "old");
    std::vector<std::string> seen;
    desktop.Watch(control, {WM_SETTEXT},
                  [&](WindowHandle w, WindowMessage, std::uint64_t) { seen.push_back(GetControlText(desktop, w)); });
    SetControlText(desktop, control, " ");
    EXPECT_EQ(seen, (std::vector<std::string>{" "}));
    SetControlText(desktop, 0x7ffffff0, "nowhere");
    EXPECT_EQ(seen.size(), 1u);
}

TEST(WindowApiTest, CreateButtonPlacesAnIdOneButtonIntoTheParent) {
    Desktop desktop;
    const WindowHandle wizard = desktop.AddWindow("#32770", "Wizard");
    // The free CreateButton takes the rectangle as four ints after the parent, unlike
    // Desktop::CreateButton's WindowRect.
    const WindowHandle button = CreateButton(desktop, "Kestrelite", wizard, 183, 242, 75, 23);
    EXPECT_EQ(desktop.FindChildWindow(wizard, 0, std::string("BUTTON"), std::string("Kestrelite")), button);
    EXPECT_EQ(desktop.ControlId(button), 1);
    const WindowRect place = desktop.WindowPlace(button).value();
    EXPECT_EQ((std::vector<int>{place.x, place.y, place.width, place.height}), (std::vector<int>{183, 242, 75, 23}));
    // An unknown parent yields handle 0.
    EXPECT_EQ(CreateButton(desktop, "Kestrelite", 0x7ffffff0, 1, 2, 3, 4), 0u);
}

} // namespace
} // namespace kestrelite
