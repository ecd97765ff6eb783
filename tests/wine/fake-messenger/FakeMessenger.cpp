/*
 * Runs a message-only input window that is told when the StdinReader has lines. It splits each
 * line into unescaped TAB fields and executes it as a command against top-level windows it
 * creates, answering with one TAB-separated report line. Opened windows are kept in windows_ by
 * label. The five classes registered here share WindowProcedure, which finds the object through
 * runningFake and reports child WM_COMMANDs and the im-late retitle. Run must register the classes
 * and set both the input window's user data and runningFake before the reader starts, since only
 * then do input notices and window messages reach the object.
 */
#include "FakeMessenger.h"

#include "AteControl.h"
#include "core/Split.h"
#include "winehelper/LineProtocol.h"
#include "winehelper/Output.h"
#include "winehelper/Utf.h"

namespace kestrelite::fakemessenger {

namespace {

using winehelper::ToUtf16;
using winehelper::ToUtf8;
using winehelper::WriteLine;

// The message whose arrival at the input window makes OnInput take the reader's lines.
constexpr UINT InputMessage = WM_APP + 1;
constexpr UINT_PTR LateTitleTimerId = 1;
constexpr UINT LateTitleDelayMs = 1000;
constexpr int WizardControlId = 1;

constexpr wchar_t InputClass[] = L"FakeMessenger.Input";
constexpr wchar_t BuddyListClass[] = L"FakeBuddyList";
constexpr wchar_t ImClass[] = L"AIM_IMessage";
constexpr wchar_t DecoyClass[] = L"FakeChatDecoy";
constexpr wchar_t WizardClass[] = L"FakeProfileWizard";
constexpr wchar_t AteFrameClass[] = L"WndAte32Class";

// Joins the fields with TABs and ends the line with one LF: {"opened", "a", "42"} becomes
// "opened\ta\t42\n". Fields are written as given, so callers escape any text.
void Report(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& field : fields) {
        line += (line.empty() ? "" : "\t") + field;
    }
    WriteLine(line + "\n");
}

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

// The wide buffer gets one unit per input byte and is then cut to the count converted; a failed or
// empty conversion gives an empty string.
std::wstring AnsiToUtf16(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                          static_cast<int>(wide.size()));
    wide.resize(units > 0 ? units : 0);
    return wide;
}

// Window procedures carry no context of their own; there is one fake per process.
FakeMessenger* runningFake = nullptr;

// A handle is reported as its value in decimal.
std::string Handle(HWND window) {
    return Number(reinterpret_cast<std::uintptr_t>(window));
}

} // namespace

int FakeMessenger::Run(HINSTANCE instance) {
    WNDCLASSW inputClass{};
    inputClass.lpfnWndProc = &FakeMessenger::InputProcedure;
    inputClass.hInstance = instance;
    inputClass.lpszClassName = InputClass;
    if (RegisterClassW(&inputClass) == 0) {
        return 1;
    }
    // HWND_MESSAGE makes it a message-only window: never shown, only a target for the reader's
    // notices.
    const HWND inputWindow =
        CreateWindowExW(0, InputClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (inputWindow == nullptr) {
        return 1;
    }
    // Lives on this stack frame until ExitProcess, so the pointers stored below stay valid for the
    // whole message loop.
    FakeMessenger fake(instance, inputWindow);
    if (!fake.RegisterClasses()) {
        return 1;
    }
    // InputProcedure finds the object through this user data, the other procedures through
    // runningFake; both are set before the reader exists, so no input notice arrives without them.
    SetWindowLongPtrW(inputWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&fake));
    runningFake = &fake;
    fake.reader_ = std::make_unique<winehelper::StdinReader>(inputWindow, InputMessage);
    // Written only after the reader is running, so it is already taking input when the tests see
    // ready.
    Report({"ready"});
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    for (auto& [label, opened] : fake.windows_) {
        DestroyWindow(opened.window);
    }
    DestroyWindow(inputWindow);
    // The reader ends with the input; after a quit command the input may still be open, so do not wait for it.
    ExitProcess(0);
}

FakeMessenger::FakeMessenger(HINSTANCE instance, HWND inputWindow) : instance_(instance), inputWindow_(inputWindow) {}

// The five classes here share WindowProcedure; Ate32Class is registered last with its own
// procedure. Any failure makes Run end with status 1.
bool FakeMessenger::RegisterClasses() {
    for (const wchar_t* name : {BuddyListClass, ImClass, DecoyClass, WizardClass, AteFrameClass}) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &FakeMessenger::WindowProcedure;
        windowClass.hInstance = instance_;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = name;
        if (RegisterClassW(&windowClass) == 0) {
            return false;
        }
    }
    return RegisterAteControl(instance_);
}

LRESULT CALLBACK FakeMessenger::InputProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that come before the user data is set, such as those of the window's own creation,
    // find a null pointer and go to DefWindowProcW.
    auto* fake = reinterpret_cast<FakeMessenger*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == InputMessage && fake != nullptr) {
        fake->OnInput();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK FakeMessenger::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FakeMessenger* fake = runningFake;
    // A nonzero lParam marks a WM_COMMAND from a control, whose id is the low word of wParam; menu
    // and accelerator commands fall through.
    if (fake != nullptr && message == WM_COMMAND && lParam != 0) {
        Report({"command", fake->LabelOf(window), Number(LOWORD(wParam))});
        return 0;
    }
    if (fake != nullptr && message == WM_TIMER && wParam == LateTitleTimerId) {
        // Killed first, so the retitle happens once; the title comes from the entry Open stored
        // for im-late.
        KillTimer(window, LateTitleTimerId);
        const std::string label = fake->LabelOf(window);
        SetWindowTextW(window, fake->windows_[label].lateTitle.c_str());
        Report({"retitled", label});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Linear search by handle; "?" for a window not in windows_.
std::string FakeMessenger::LabelOf(HWND window) const {
    for (const auto& [label, opened] : windows_) {
        if (opened.window == window) {
            return label;
        }
    }
    return "?";
}

void FakeMessenger::OnInput() {
    for (const std::string& line : reader_->TakeLines()) {
        std::vector<std::string> fields;
        for (std::string_view field : Split(line, "\t")) {
            // A field that fails to unescape is kept as its raw text instead of dropping the line.
            fields.push_back(UnescapeField(field).value_or(std::string(field)));
        }
        Execute(fields);
    }
    // Checked after the lines are run, so the last commands before the end of input still take
    // effect.
    if (reader_->Ended()) {
        PostQuitMessage(0);
    }
}

void FakeMessenger::Execute(const std::vector<std::string>& fields) {
    const std::string& verb = fields[0];
    // quit is the only verb without a label, so it is checked before the field count.
    if (verb == "quit") {
        PostQuitMessage(0);
        return;
    }
    if (fields.size() < 2) {
        Report({"error", EscapeField(verb)});
        return;
    }
    const std::string& label = fields[1];
    // open is handled before the lookup because its label must not exist yet; TEXT defaults to
    // empty.
    if (verb == "open" && fields.size() >= 3) {
        Open(label, fields[2], fields.size() >= 4 ? fields[3] : "");
        return;
    }
    const auto found = windows_.find(label);
    if (found == windows_.end()) {
        Report({"error", "no window " + EscapeField(label)});
        return;
    }
    const Opened& opened = found->second;
    if (verb == "title" && fields.size() >= 3) {
        SetWindowTextW(opened.window, ToUtf16(fields[2]).c_str());
        Report({"titled", label});
    } else if (verb == "close") {
        // Destroyed before the entry is erased; erasing invalidates opened, so nothing reads it
        // afterwards.
        DestroyWindow(opened.window);
        windows_.erase(found);
        Report({"closed", label});
    } else if (verb == "text") {
        // The control holds ANSI bytes; they go to UTF-16 and then to UTF-8 before being escaped
        // for the line.
        Report({"text", label, EscapeField(ToUtf8(AnsiToUtf16(AteControlText(opened.profileText))))});
    } else if (verb == "button") {
        ReportButton(label, opened);
    } else if (verb == "click") {
        // Sent, not posted, so the button has handled the click before clicked is reported.
        SendMessageW(GetDlgItem(opened.window, WizardControlId), BM_CLICK, 0, 0);
        Report({"clicked", label});
    } else {
        Report({"error", EscapeField(verb)});
    }
}

HWND FakeMessenger::OpenTopLevel(const wchar_t* windowClass, const std::wstring& title) {
    // Each new window is moved 30 pixels further down and right, wrapping every ten: the third
    // (opened_ 2) gets offset 60 and sits at 100,100, the eleventh starts again at 40,40.
    const int offset = 30 * (opened_++ % 10);
    const HWND window = CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, 40 + offset, 40 + offset,
                                        520, 360, nullptr, nullptr, instance_, nullptr);
    return window;
}

HWND FakeMessenger::OpenWizard(const std::string& label, const wchar_t* title, const std::string& text) {
    const HWND wizard = OpenTopLevel(WizardClass, title);
    // The profile page, and in it the text control inside its frame: the chain the program looks for.
    const HWND page = CreateWindowExW(0, L"#32770", L"Create a Profile - More Info", WS_CHILD | WS_VISIBLE, 10, 10, 480,
                                      220, wizard, nullptr, instance_, nullptr);
    const HWND frame = CreateWindowExW(0, AteFrameClass, L"ATE", WS_CHILD | WS_VISIBLE, 10, 40, 460, 160, page, nullptr,
                                       instance_, nullptr);
    // Created with the ANSI call, so the control's procedure receives text as bytes with no
    // conversion.
    const HWND profileText = CreateWindowExA(0, AteControlClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 460, 160, frame,
                                             nullptr, instance_, nullptr);
    // The bytes of TEXT are stored as given, with no code page conversion.
    SendMessageA(profileText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The entry is made here, before Open stores the top-level window in it.
    windows_[label].profileText = profileText;
    return wizard;
}

void FakeMessenger::Open(const std::string& label, const std::string& kind, const std::string& text) {
    // Labels are unique; a second open with the same label changes nothing.
    if (windows_.count(label) != 0) {
        Report({"error", "label in use " + EscapeField(label)});
        return;
    }
    // Built for every kind but used only by im, im-late and decoy-title.
    const std::wstring imTitle = ToUtf16(text + " - Instant Message");
    HWND window = nullptr;
    if (kind == "buddylist") {
        window = OpenTopLevel(BuddyListClass, L"Buddy List");
    } else if (kind == "im") {
        window = OpenTopLevel(ImClass, imTitle);
    } else if (kind == "im-late") {
        // Shown with an empty title; the timer set below gives it imTitle after LateTitleDelayMs.
        window = OpenTopLevel(ImClass, L"");
        windows_[label].lateTitle = imTitle;
    } else if (kind == "decoy-title") {
        window = OpenTopLevel(DecoyClass, imTitle);
    } else if (kind == "decoy-class") {
        window = OpenTopLevel(ImClass, ToUtf16(text));
    } else if (kind == "wizard") {
        window = OpenWizard(label, L"Create a Profile - Searchable Directory", text);
    } else if (kind == "dialog") {
        window = OpenWizard(label, L"Wizard", text);
    }
    // Covers both an unknown kind and a failed creation; the erase removes an entry that im-late
    // or a wizard may already have made.
    if (window == nullptr) {
        windows_.erase(label);
        Report({"error", "cannot open " + EscapeField(kind)});
        return;
    }
    windows_[label].window = window;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (kind == "im-late") {
        // Started after the window is shown, so the empty title is what is seen first.
        SetTimer(window, LateTitleTimerId, LateTitleDelayMs, nullptr);
    }
    Report({"opened", label, Handle(window)});
}

void FakeMessenger::ReportButton(const std::string& label, const Opened& opened) {
    const HWND button = GetDlgItem(opened.window, WizardControlId);
    if (button == nullptr) {
        Report({"none", label});
        return;
    }
    RECT bounds{};
    GetWindowRect(button, &bounds);
    // GetWindowRect gives screen coordinates; the centre is taken before mapping, so it stays on
    // the screen.
    POINT centre{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    // Both corners go into the wizard's client coordinates: a button at screen x 200 to 275 in a
    // client area starting at screen x 100 reports x 100, width 75 and centre x 237.
    MapWindowPoints(HWND_DESKTOP, opened.window, reinterpret_cast<POINT*>(&bounds), 2);
    wchar_t className[64] = {};
    GetClassNameW(button, className, 64);
    wchar_t caption[256] = {};
    GetWindowTextW(button, caption, 256);
    const auto style = static_cast<std::uint32_t>(GetWindowLongW(button, GWL_STYLE));
    // True only when the button answers WM_GETFONT with the stock DEFAULT_GUI_FONT handle; a
    // control using the system font answers null and reports 0.
    const bool defaultFont =
        reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)) == GetStockObject(DEFAULT_GUI_FONT);
    Report({"button", label, Handle(button), std::to_string(bounds.left), std::to_string(bounds.top),
            std::to_string(bounds.right - bounds.left), std::to_string(bounds.bottom - bounds.top),
            EscapeField(ToUtf8(className)), EscapeField(ToUtf8(caption)), Number(style), defaultFont ? "1" : "0",
            std::to_string(centre.x), std::to_string(centre.y)});
}

} // namespace kestrelite::fakemessenger
