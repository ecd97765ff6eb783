#include "shell/settings/MessengerPortsFile.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/PortList.h"
#include "platform/files/WholeFile.h"

namespace kestrelite {
namespace {

constexpr std::size_t MaxFileBytes = 1 << 20;
constexpr std::string_view PortsKey = "Ports";

std::string_view TrimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::optional<LoadProblem> LoadMessengerPorts(const std::filesystem::path& programFolder,
                                              std::vector<std::uint16_t>& ports) {
    const FileRead read = ReadWholeFile(programFolder / MessengerPortsFileName, MaxFileBytes);
    if (read.status == FileRead::Status::Missing) {
        return std::nullopt;
    }
    if (read.status != FileRead::Status::Read) {
        return LoadProblem{read.reason};
    }
    std::optional<std::string_view> value;
    std::string_view text = read.content;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && TrimmedBlanks(line.substr(0, equals)) == PortsKey) {
            value = line.substr(equals + 1);
        }
    }
    if (!value) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint16_t>> parsed = ParsePortList(*value);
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
