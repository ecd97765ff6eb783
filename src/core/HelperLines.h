#pragma once

// What both ends of the Wine helper's line protocol (docs/wine-helper-protocol.md) share besides the fields'
// encoding (LineFields.h): the longest line, the verbs, the protocol's version, and the cutting of a byte stream
// into lines. The program and the helper (a Win32 build) compile this same file.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

/// The longest line either end accepts, without its LF.
inline constexpr std::size_t MaxHelperLine = 1024 * 1024;

/// The most descendants one answer to `tree` lists: a profile wizard has a few dozen controls, and each child line
/// may carry a control's whole text, so a window with thousands of children would cost the program without bound.
/// The helper fails such a request, and the program fails one whose answer lists more.
inline constexpr std::size_t MaxTreeChildren = 1000;

/// The version the helper says in its hello.
inline constexpr std::string_view HelperProtocolVersion = "1";

/// The verbs, the first field of every line.
namespace helper_verb {
// The program's requests.
inline constexpr std::string_view Title = "title";
inline constexpr std::string_view Class = "class";
inline constexpr std::string_view Find = "find";
inline constexpr std::string_view Tree = "tree";
inline constexpr std::string_view SetText = "settext";
inline constexpr std::string_view Button = "button";
// The helper's reports ("title" also reports a window's new title).
inline constexpr std::string_view Hello = "hello";
inline constexpr std::string_view New = "new";
inline constexpr std::string_view Gone = "gone";
inline constexpr std::string_view Clicked = "clicked";
inline constexpr std::string_view Destroyed = "destroyed";
inline constexpr std::string_view Ok = "ok";
inline constexpr std::string_view Fail = "fail";
inline constexpr std::string_view Child = "child";
} // namespace helper_verb

/// Cuts a byte stream into LF-ended lines, however the reads split or join them. A line longer than
/// MaxHelperLine is dropped whole, up to and including its LF, and what is held back while waiting for the end of
/// a line never exceeds that size.
class LineSplitter {
public:
    /// Adds the bytes of one read.
    void Feed(std::string_view bytes);
    /// The next whole line (without its LF), or nothing until one is complete.
    std::optional<std::string> Next();
    /// How many lines were dropped for their length so far.
    std::size_t DroppedLines() const { return dropped_; }

private:
    std::deque<std::string> ready_;
    std::string partial_;
    bool discarding_ = false;
    std::size_t dropped_ = 0;
};

} // namespace kestrelite
