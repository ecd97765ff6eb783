#pragma once

// The helper's side of the line protocol (docs/wine-helper-protocol.md): the escaping of text fields, the
// parsing of the program's requests and the writing of the helper's reports. Plain C++, no Win32, so the
// host build tests it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/HelperLines.h"
#include "core/LineFields.h"
#include "core/Numbers.h"

namespace kestrelite::winehelper {

enum class RequestVerb { Title, Class, Find, Tree, SetText, Button };

/// One request of the program, its text fields unescaped.
struct Request {
    RequestVerb verb = RequestVerb::Title;
    std::uint64_t id = 0;
    std::uint64_t window = 0; // the window asked about; the parent for Button
    std::string className;    // Find
    std::string text;         // Find: the title (empty: any); SetText: the text; Button: the caption
    std::int32_t x = 0;       // Button: position and size in the parent's client area
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

enum class LineKind {
    Request, // a request to answer
    Unknown, // a verb the helper does not know: ignored
    Refused, // too few fields, a bad number, a bad escape or too long: skipped without an answer
};

struct ParsedLine {
    LineKind kind = LineKind::Refused;
    Request request; // only for LineKind::Request
};

/// The most bytes of a window title (UTF-8, before escaping) that a report or answer carries. Titles name IM
/// windows and wizards; one of megabytes would make its line too long to be read, and so hide its window.
inline constexpr std::size_t MaxTitleBytes = 4096;

/// The title cut to at most MaxTitleBytes, at the start of a UTF-8 character.
std::string CutTitle(std::string_view title);

/// Reads one line of the program (without its LF). Fields beyond those a verb needs are ignored.
ParsedLine ParseRequestLine(std::string_view line);

/// A child window as the answer to `tree` lists it.
struct ChildWindow {
    std::uint64_t window = 0;
    std::uint64_t parent = 0;
    std::uint32_t controlId = 0;
    std::int32_t x = 0; // in the parent's client area
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string className;
    std::string text;
};

// The helper's report lines, each ended by its LF; text fields are escaped here, titles cut (CutTitle).
std::string HelloLine();
std::string NewWindowLine(std::uint64_t window, bool foreground, std::string_view className, std::string_view title);
std::string TitleLine(std::uint64_t window, std::string_view title);
std::string GoneLine(std::uint64_t window);
std::string ClickedLine(std::uint64_t button);
std::string DestroyedLine(std::uint64_t button);
std::string OkLine(std::uint64_t id);
std::string OkLine(std::uint64_t id, std::string_view field);
std::string FailLine(std::uint64_t id, std::string_view reason);
std::string ChildLine(std::uint64_t id, const ChildWindow& child);

} // namespace kestrelite::winehelper
