#pragma once

// The line protocol spoken with the Win32 helper that runs in the messenger's Wine prefix (see
// docs/wine-helper-protocol.md): escaping of text fields, reading the helper's lines into typed reports,
// and writing the program's requests. Plain C++, no I/O.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/HelperLines.h"
#include "core/LineFields.h"
#include "core/Numbers.h"

namespace kestrelite {

/// A window handle inside the Wine prefix (the Win32 handle's value); 0 means no window.
using RemoteWindow = std::uint64_t;

struct HelloReport {
    std::string version;
};
struct NewWindowReport {
    RemoteWindow window = 0;
    bool foreground = false;
    std::string className;
    std::string title;
};
struct TitleReport {
    RemoteWindow window = 0;
    std::string title;
};
struct GoneReport {
    RemoteWindow window = 0;
};
struct ClickedReport {
    RemoteWindow button = 0;
};
struct DestroyedReport {
    RemoteWindow button = 0;
};
struct OkReport {
    std::uint64_t id = 0;
    std::vector<std::string> fields;
};
struct FailReport {
    std::uint64_t id = 0;
    std::string reason;
};
/// One descendant in the answer to a tree request.
struct ChildReport {
    std::uint64_t id = 0;
    RemoteWindow window = 0;
    RemoteWindow parent = 0;
    int controlId = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string className;
    std::string text;
};
/// A line with a verb this program does not know: ignored.
struct UnknownLine {};
/// A line that breaks the protocol (too few fields, a bad number or escape, too long): skipped.
struct RefusedLine {
    std::string reason;
};

using HelperLine = std::variant<UnknownLine, RefusedLine, HelloReport, NewWindowReport, TitleReport, GoneReport,
                                ClickedReport, DestroyedReport, OkReport, FailReport, ChildReport>;

/// Reads one line of the helper (without its LF).
HelperLine ParseHelperLine(std::string_view line);

struct TitleRequest {
    RemoteWindow window = 0;
};
struct ClassRequest {
    RemoteWindow window = 0;
};
struct FindRequest {
    std::string className;
    std::string title; // empty matches any title
};
struct TreeRequest {
    RemoteWindow window = 0;
};
struct SetTextRequest {
    RemoteWindow window = 0;
    std::string text;
};
struct ButtonRequest {
    RemoteWindow parent = 0;
    std::string caption;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

using HelperRequest = std::variant<TitleRequest, ClassRequest, FindRequest, TreeRequest, SetTextRequest, ButtonRequest>;

/// How a request ended: ok with its fields (and, for a tree, the child lines that came before), or failed
/// with a reason for the log (the helper said so, did not answer in time, or stopped).
struct RequestAnswer {
    bool ok = false;
    std::vector<std::string> fields;
    std::vector<ChildReport> children;
    std::string reason;
};

/// The request's line, LF included.
std::string FormatRequest(std::uint64_t id, const HelperRequest& request);

} // namespace kestrelite
