/*
 * Maps the nine CR LF lines of settings.pro onto the Settings fields by fixed index, and writes
 * them back in the same order. QuoteFilePath turns the QuoteList field into a path under the
 * quotes folder. Load and save must keep the same index order, or fields would swap on the next
 * start.
 */
#include "shell/settings/SettingsFile.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/Numbers.h"
#include "core/QuoteListName.h"
#include "core/Split.h"
#include "platform/files/WholeFile.h"
#include "shell/settings/ProgramFileSize.h"

namespace kestrelite {
namespace {

// ParseInteger is instantiated with the field's own type, so whether a line fits depends on how
// that field is declared. A missing or rejected line keeps the field's value.
template <typename T> void ReadNumber(const std::vector<std::string_view>& lines, std::size_t index, T& field) {
    if (index < lines.size()) {
        if (const auto value = ParseInteger<T>(lines[index])) {
            field = *value;
        }
    }
}

void ReadText(const std::vector<std::string_view>& lines, std::size_t index, std::string& field) {
    if (index < lines.size()) {
        // Copies the line, because the views in lines point into read.content, which ends with
        // LoadSettings.
        field = std::string(lines[index]);
    }
}

} // namespace

std::optional<LoadProblem> LoadSettings(const std::filesystem::path& programFolder, Settings& settings) {
    const FileRead read = ReadWholeFile(programFolder / SettingsFileName, MaxProgramFileBytes);
    if (read.status == FileRead::Status::Missing) {
        return std::nullopt;
    }
    if (read.status != FileRead::Status::Read) {
        return LoadProblem{read.reason};
    }
    // Indexes 0 to 8 below fix the file order; any lines after the ninth are never looked at.
    const auto lines = Split(read.content, "\r\n");
    ReadNumber(lines, 0, settings.ColorLinks);
    ReadNumber(lines, 1, settings.LinkColor);
    ReadNumber(lines, 2, settings.CenterProfile);
    ReadNumber(lines, 3, settings.RebuildHtml);
    ReadNumber(lines, 4, settings.Advertise);
    ReadNumber(lines, 5, settings.ReadID3);
    ReadText(lines, 6, settings.Port);
    ReadNumber(lines, 7, settings.RunAtStartup);
    ReadText(lines, 8, settings.QuoteList);
    return std::nullopt;
}

bool SaveSettings(const std::filesystem::path& programFolder, const Settings& settings) {
    // Checked before any text is built, so a refused save leaves the file untouched. Only the CR
    // LF pair is looked for, since that is what Split breaks lines at.
    if (settings.Port.find("\r\n") != std::string::npos || settings.QuoteList.find("\r\n") != std::string::npos) {
        return false;
    }
    std::string text;
    for (const std::string& line : {std::to_string(settings.ColorLinks), std::to_string(settings.LinkColor),
                                    std::to_string(settings.CenterProfile), std::to_string(settings.RebuildHtml),
                                    std::to_string(settings.Advertise), std::to_string(settings.ReadID3), settings.Port,
                                    std::to_string(settings.RunAtStartup), settings.QuoteList}) {
        text += line;
        text += "\r\n";
    }
    return WriteWholeFile(programFolder / SettingsFileName, text);
}

std::filesystem::path QuoteFilePath(const std::filesystem::path& programFolder, const Settings& settings) {
    const std::filesystem::path quotes = programFolder / "quotes";
    // Only names IsQuoteListName accepts are joined to the quotes folder; anything else gives
    // quotes / "", the folder itself.
    return IsQuoteListName(settings.QuoteList) ? quotes / settings.QuoteList : quotes / "";
}

} // namespace kestrelite
