/*
 * Loads and saves the single Ports line of messenger.ini. ReadKeyValueLines finds the key,
 * ParsePortList checks its value, and only a valid list replaces the caller's ports. Saving writes
 * the list back through PortListText.
 */
#include "shell/settings/MessengerPortsFile.h"

#include <string>
#include <string_view>

#include "core/PortList.h"
#include "platform/files/WholeFile.h"
#include "shell/settings/KeyValueLines.h"
#include "shell/settings/ProgramFileSize.h"

namespace kestrelite {
namespace {

constexpr std::string_view PortsKey = "Ports";

} // namespace

std::optional<LoadProblem> LoadMessengerPorts(const std::filesystem::path& programFolder,
                                              std::vector<std::uint16_t>& ports) {
    const FileRead read = ReadWholeFile(programFolder / MessengerPortsFileName, MaxProgramFileBytes);
    // A missing file is the first-start case and is no problem; any other failed read passes its
    // reason on to the user.
    if (read.status == FileRead::Status::Missing) {
        return std::nullopt;
    }
    if (read.status != FileRead::Status::Read) {
        return LoadProblem{read.reason};
    }
    std::optional<std::string_view> value;
    // Each later Ports line overwrites the earlier one, so the last wins. The view stays valid
    // because read.content lives until the function returns.
    ReadKeyValueLines(read.content, [&](std::string_view key, std::string_view text) {
        if (key == PortsKey) {
            value = text;
        }
    });
    if (!value) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint16_t>> parsed = ParsePortList(*value);
    // ports stays unchanged on a bad list; the message quotes the whole value as read.
    if (!parsed) {
        return LoadProblem{"\"" + std::string(*value) + "\" is not a list of ports from 1 to 65535"};
    }
    ports = *std::move(parsed);
    return std::nullopt;
}

bool SaveMessengerPorts(const std::filesystem::path& programFolder, const std::vector<std::uint16_t>& ports) {
    return WriteWholeFile(programFolder / MessengerPortsFileName,
                          std::string(PortsKey) + "=" + PortListText(ports) + "\n");
}

} // namespace kestrelite
