#pragma once

// Music files made by the programs users make and tag their music with (sox, lame, flac, oggenc, opusenc, id3v2,
// eyeD3, mid3v2), for the tests that read files as the program meets them. scripts/deps.sh test installs them; on a
// machine without one the tests that need it skip and say which.

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kestrelite::test {

/// The programs named in the list (names separated by blanks) that are not installed, each followed by a blank;
/// empty when all are.
inline std::string MissingTools(std::string_view names) {
    std::string missing;
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = std::min(names.find(' ', start), names.size());
        const std::string tool(names.substr(start, end - start));
        if (!tool.empty() && std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) {
            missing += tool + " ";
        }
        start = end + 1;
    }
    return missing;
}

/// The text in single quotes for the shell.
inline std::string ShellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

/// Runs the command line in folder, after sox has put one second of a 440 Hz tone there as "tone.wav", and gives
/// the path of the file name that the command makes from it. A failed command adds a test failure and gives empty
/// text. The tools must be installed (MissingTools).
inline std::string MakeMusicFile(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& command) {
    const std::string line = "cd " + ShellQuoted(folder.string()) +
                             " && sox -n -r 44100 -c 1 -b 16 tone.wav synth 1 sine 440 && " + command + " >/dev/null";
    if (std::system(line.c_str()) != 0 || !std::filesystem::exists(folder / name)) {
        ADD_FAILURE() << "could not make " << name << " with: " << command;
        return {};
    }
    return (folder / name).string();
}

} // namespace kestrelite::test
