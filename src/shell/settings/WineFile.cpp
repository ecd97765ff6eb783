/*
 * Loads and saves the Prefix and MessengerProgram lines of wine.ini. ReadKeyValueLines splits the
 * file, and each known key overwrites its choice, so the last occurrence wins and unknown keys are
 * dropped. Saving writes both keys in a fixed order.
 */
#include "shell/settings/WineFile.h"

#include <string_view>

#include "platform/files/WholeFile.h"
#include "shell/settings/KeyValueLines.h"
#include "shell/settings/ProgramFileSize.h"

namespace kestrelite {
namespace {

constexpr std::string_view PrefixKey = "Prefix";
constexpr std::string_view MessengerProgramKey = "MessengerProgram";

bool HasLineBreak(const std::string& text) {
    // A CR or LF, alone or paired, would split a value across lines and corrupt it on reload, so
    // saving refuses any of them.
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
    ReadKeyValueLines(read.content, [&](std::string_view key, std::string_view value) {
        if (key == PrefixKey) {
            // Assigning the view to the string field copies it, so the choice outlives
            // read.content.
            choices.Prefix = value;
        } else if (key == MessengerProgramKey) {
            choices.MessengerProgram = value;
        }
    });
    return std::nullopt;
}

bool SaveWineChoices(const std::filesystem::path& programFolder, const WineChoices& choices) {
    if (HasLineBreak(choices.Prefix) || HasLineBreak(choices.MessengerProgram)) {
        return false;
    }
    // Both keys are always written, even with empty values, so a reload sets both choices.
    const std::string text = std::string(PrefixKey) + "=" + choices.Prefix + "\n" + std::string(MessengerProgramKey) +
                             "=" + choices.MessengerProgram + "\n";
    return WriteWholeFile(programFolder / WineFileName, text);
}

} // namespace kestrelite
