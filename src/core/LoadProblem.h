#pragma once

// What a load of one of the program's files returns when it fails: the reason. A load that may fail returns
// std::optional<LoadProblem>, empty when the file was read (or, where that is no fault, was missing); a read
// that gives the file's content returns the content instead.

#include <string>

namespace kestrelite {

/// Why a file could not be loaded, in words for the user ("it is larger than 1 MiB").
struct LoadProblem {
    std::string reason;

    bool operator==(const LoadProblem&) const = default;
};

} // namespace kestrelite
