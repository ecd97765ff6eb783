#include "winehelper/LineProtocol.h"

#include <limits>

#include "core/Split.h"

namespace kestrelite::winehelper {

namespace {

/// Joins fields with TABs and ends the line; the fields must already be escaped.
std::string Line(std::initializer_list<std::string_view> fields) {
    std::string line;
    for (std::string_view field : fields) {
        if (!line.empty()) {
            line += '\t';
        }
        line += field;
    }
    line += '\n';
    return line;
}

/// The number of fields each request needs, its verb included.
struct VerbShape {
    std::string_view name;
    RequestVerb verb;
    std::size_t fields;
};

constexpr VerbShape VerbShapes[] = {
    {helper_verb::Title, RequestVerb::Title, 3},     {helper_verb::Class, RequestVerb::Class, 3},
    {helper_verb::Find, RequestVerb::Find, 4},       {helper_verb::Tree, RequestVerb::Tree, 3},
    {helper_verb::SetText, RequestVerb::SetText, 4}, {helper_verb::Button, RequestVerb::Button, 8},
};

} // namespace

std::string CutTitle(std::string_view title) {
    if (title.size() <= MaxTitleBytes) {
        return std::string(title);
    }
    std::size_t end = MaxTitleBytes;
    // Back over continuation bytes (10xxxxxx) to the start of the character that the limit splits.
    while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(title.substr(0, end));
}

ParsedLine ParseRequestLine(std::string_view line) {
    ParsedLine parsed;
    if (line.size() > MaxHelperLine) {
        return parsed;
    }
    const std::vector<std::string_view> fields = Split(line, "\t");
    const VerbShape* shape = nullptr;
    for (const VerbShape& candidate : VerbShapes) {
        if (candidate.name == fields[0]) {
            shape = &candidate;
        }
    }
    if (shape == nullptr) {
        parsed.kind = LineKind::Unknown;
        return parsed;
    }
    if (fields.size() < shape->fields) {
        return parsed;
    }
    Request& request = parsed.request;
    request.verb = shape->verb;
    const std::optional<std::uint64_t> id = ParseUnsigned(fields[1]);
    if (!id) {
        return parsed;
    }
    request.id = *id;
    if (shape->verb == RequestVerb::Find) {
        std::optional<std::string> className = UnescapeField(fields[2]);
        std::optional<std::string> title = UnescapeField(fields[3]);
        if (!className || !title) {
            return parsed;
        }
        request.className = std::move(*className);
        request.text = std::move(*title);
        parsed.kind = LineKind::Request;
        return parsed;
    }
    const std::optional<std::uint64_t> window = ParseUnsigned(fields[2]);
    if (!window) {
        return parsed;
    }
    request.window = *window;
    if (shape->verb == RequestVerb::SetText || shape->verb == RequestVerb::Button) {
        std::optional<std::string> text = UnescapeField(fields[3]);
        if (!text) {
            return parsed;
        }
        request.text = std::move(*text);
    }
    if (shape->verb == RequestVerb::Button) {
        const std::optional<std::int32_t> x = ParseSigned32(fields[4]);
        const std::optional<std::int32_t> y = ParseSigned32(fields[5]);
        const std::optional<std::int32_t> width = ParseSigned32(fields[6]);
        const std::optional<std::int32_t> height = ParseSigned32(fields[7]);
        if (!x || !y || !width || !height) {
            return parsed;
        }
        request.x = *x;
        request.y = *y;
        request.width = *width;
        request.height = *height;
    }
    parsed.kind = LineKind::Request;
    return parsed;
}

std::string HelloLine() {
    return Line({helper_verb::Hello, HelperProtocolVersion});
}

std::string NewWindowLine(std::uint64_t window, bool foreground, std::string_view className, std::string_view title) {
    return Line({helper_verb::New, std::to_string(window), foreground ? "1" : "0", EscapeField(className),
                 EscapeField(CutTitle(title))});
}

std::string TitleLine(std::uint64_t window, std::string_view title) {
    return Line({helper_verb::Title, std::to_string(window), EscapeField(CutTitle(title))});
}

std::string GoneLine(std::uint64_t window) {
    return Line({helper_verb::Gone, std::to_string(window)});
}

std::string ClickedLine(std::uint64_t button) {
    return Line({helper_verb::Clicked, std::to_string(button)});
}

std::string DestroyedLine(std::uint64_t button) {
    return Line({helper_verb::Destroyed, std::to_string(button)});
}

std::string OkLine(std::uint64_t id) {
    return Line({helper_verb::Ok, std::to_string(id)});
}

std::string OkLine(std::uint64_t id, std::string_view field) {
    return Line({helper_verb::Ok, std::to_string(id), EscapeField(field)});
}

std::string FailLine(std::uint64_t id, std::string_view reason) {
    return Line({helper_verb::Fail, std::to_string(id), EscapeField(reason)});
}

std::string ChildLine(std::uint64_t id, const ChildWindow& child) {
    return Line({helper_verb::Child, std::to_string(id), std::to_string(child.window), std::to_string(child.parent),
                 std::to_string(child.controlId), std::to_string(child.x), std::to_string(child.y),
                 std::to_string(child.width), std::to_string(child.height), EscapeField(child.className),
                 EscapeField(child.text)});
}

} // namespace kestrelite::winehelper
