#pragma once

// What the Wine tests read from the wine_session fixture's folder (see wine-session.sh), and the fields of the
// lines that the helper and the fake messenger write.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrelite::test {

inline const std::string WineSessionDir = KESTRELITE_WINE_SESSION_DIR;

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
