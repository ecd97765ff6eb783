#pragma once

// What the Wine tests read from the wine_session fixture's folder (see wine-session.sh), the programs of each
// bitness, and the fields of the lines that the helper and the fake messenger write.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrelite::test {

inline const std::string WineSessionDir = KESTRELITE_WINE_SESSION_DIR;

/// The two bitnesses every Wine test runs for: "win32" and "win64".
inline const std::vector<std::string> WineBitnesses{"win32", "win64"};

/// A file of the session folder without its trailing blanks; empty when it is not there.
inline std::string WineSessionFile(const std::string& name) {
    std::ifstream file(WineSessionDir + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    std::string content = text.str();
    while (!content.empty() && (content.back() == '\n' || content.back() == ' ')) {
        content.pop_back();
    }
    return content;
}

/// Why the Wine tests of a bitness cannot run on this machine; empty when they can.
inline std::string WhyWineCannotRun(const std::string& bitness) {
    const bool built = bitness == "win32" ? KESTRELITE_WINE_WIN32_BUILT : KESTRELITE_WINE_WIN64_BUILT;
    if (!built) {
        return "the " + bitness +
               " Win32 helper is not built: no mingw-w64 compiler for it when the build was configured";
    }
    if (const std::string skip = WineSessionFile("skip"); !skip.empty()) {
        return skip;
    }
    if (const std::string skip = WineSessionFile("skip-" + bitness); !skip.empty()) {
        return "Wine tests, " + bitness + ": " + skip;
    }
    if (WineSessionFile("loader-" + bitness).empty()) {
        return "the wine_session fixture did not run";
    }
    return {};
}

/// The Wine loader that runs the programs of a bitness here.
inline std::string WineLoader(const std::string& bitness) {
    return WineSessionFile("loader-" + bitness);
}

/// The built programs of a bitness.
inline std::string WineHelperExe(const std::string& bitness) {
    return std::string(KESTRELITE_WINE_HELPER_DIR) + "/" + bitness + "/kestrelite-winehelper.exe";
}
inline std::string FakeMessengerExe(const std::string& bitness) {
    return std::string(KESTRELITE_FAKE_MESSENGER_DIR) + "/" + bitness + "/fake-messenger.exe";
}

/// The TAB-separated fields of a line.
inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) {
        fields.push_back(field);
    }
    return fields;
}

} // namespace kestrelite::test
