#include "shell/settings/WineFile.h"

#include <algorithm>
#include <string_view>

#include "platform/files/WholeFile.h"
#include "shell/settings/ProgramFileSize.h"

namespace kestrelite {
namespace {

constexpr std::string_view PrefixKey = "Prefix";
constexpr std::string_view MessengerProgramKey = "MessengerProgram";

std::string_view TrimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

} // namespace

std::optional<LoadProblem> LoadWineChoices(const std::filesystem::path& programFolder, WineChoices& choices) {
    const FileRead read = ReadWholeFile(programFolder / WineFileName, MaxProgramFileBytes);
    if (read.status == FileRead::Status::Missing) {
        return std::nullopt;
    }
    if (read.status != FileRead::Status::Read) {
        return LoadProblem{read.reason};
    }
    std::string_view text = read.content;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = TrimmedBlanks(line.substr(0, equals));
        const std::string value(line.substr(equals + 1));
        if (key == PrefixKey) {
            choices.Prefix = value;
        } else if (key == MessengerProgramKey) {
            choices.MessengerProgram = value;
        }
    }
    return std::nullopt;
}

bool SaveWineChoices(const std::filesystem::path& programFolder, const WineChoices& choices) {
    if (HasLineBreak(choices.Prefix) || HasLineBreak(choices.MessengerProgram)) {
        return false;
    }
    const std::string text = std::string(PrefixKey) + "=" + choices.Prefix + "\n" + std::string(MessengerProgramKey) +
                             "=" + choices.MessengerProgram + "\n";
    return WriteWholeFile(programFolder / WineFileName, text);
}

} // namespace kestrelite
