#include "platform/wine/WineProcesses.h"

#include <fstream>
#include <string>

#include "core/AsciiCase.h"

namespace kestrelite {
namespace {

// The kernel keeps a process's name in 16 bytes with the ending NUL.
constexpr std::size_t ProcessNameBytes = 15;

std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A mapping line ends with the mapped file's path after the fields and their padding.
bool MapsFile(const std::filesystem::path& maps, const std::string& file) {
    std::ifstream in(maps);
    for (std::string line; std::getline(in, line);) {
        if (line.size() > file.size() && line.compare(line.size() - file.size(), file.size(), file) == 0 &&
            line[line.size() - file.size() - 1] == ' ') {
            return true;
        }
    }
    return false;
}

} // namespace

bool WineProgramRuns(const std::filesystem::path& program, const std::filesystem::path& procRoot) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::weakly_canonical(program, error);
    if (error || file.filename().empty()) {
        return false;
    }
    const std::string fileName = file.filename().string();
    const std::string_view name = std::string_view(fileName).substr(0, ProcessNameBytes);
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (SameIgnoringAsciiCase(FirstLine(entry.path() / "comm"), name) &&
            MapsFile(entry.path() / "maps", file.string())) {
            return true;
        }
    }
    return false;
}

} // namespace kestrelite
