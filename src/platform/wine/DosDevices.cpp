/*
 * Turns a Windows path into a Linux path inside a Wine prefix. The drive letter selects the link
 * in dosdevices, and each following component is matched in its folder by EntryNamed, exactly
 * first and otherwise ignoring ASCII case. ".." is handled by dropping the last matched component,
 * not by asking the file system.
 */
#include "platform/wine/DosDevices.h"

#include <string>
#include <system_error>
#include <vector>

#include "core/AsciiCase.h"

namespace kestrelite {
namespace {

// The entry of folder that a Windows name stands for; empty when none.
std::string EntryNamed(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link with the exact name still counts.
    // On error the status reports nothing, and the search falls through to the scan.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder / name, error))) {
        return name;
    }
    std::string best;
    std::filesystem::directory_iterator entries(folder, error);
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::string entry = entries->path().filename().string();
        // Keeping the smallest match in byte order makes the choice the same whatever order the
        // directory yields its entries. An iteration error ends the scan with what was found so
        // far.
        if (SameIgnoringAsciiCase(entry, name) && (best.empty() || entry < best)) {
            best = entry;
        }
    }
    return best;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

std::optional<std::filesystem::path> FindInWinePrefix(const std::filesystem::path& prefix,
                                                      std::string_view windowsPath) {
    // Only "X:" or "X:" plus a separator pass. "C:" alone gives the drive root, while
    // drive-relative "C:foo" is refused.
    if (windowsPath.size() < 2 || windowsPath[1] != ':' || (windowsPath.size() > 2 && !IsSeparator(windowsPath[2]))) {
        return std::nullopt;
    }
    const char letter = LowerAscii(windowsPath[0]);
    if (letter < 'a' || letter > 'z') {
        return std::nullopt;
    }
    const std::filesystem::path drive = prefix / "dosdevices" / std::string{letter, ':'};
    std::error_code error;
    // is_directory follows the drive's link, so a link to a missing target counts as no drive.
    if (!std::filesystem::is_directory(drive, error)) {
        return std::nullopt;
    }
    // The components found so far; ".." takes one back, as Windows resolves it, before any link is followed.
    std::vector<std::string> found;
    std::string_view rest = windowsPath.substr(2);
    while (!rest.empty()) {
        std::size_t length = 0;
        while (length < rest.size() && !IsSeparator(rest[length])) {
            ++length;
        }
        const std::string component(rest.substr(0, length));
        // This drops the component and its separator. "\Program Files\X" yields "", then "Program
        // Files", then "X".
        rest.remove_prefix(length < rest.size() ? length + 1 : length);
        if (component.find('\0') != std::string::npos) {
            return std::nullopt; // no Windows name holds one, and a Linux path would end there
        }
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (found.empty()) {
                return std::nullopt;
            }
            found.pop_back();
            continue;
        }
        // The folder is rebuilt from `found` on every step, so a ".." popped earlier is reflected
        // in it.
        std::filesystem::path folder = drive;
        for (const std::string& name : found) {
            folder /= name;
        }
        std::string entry = EntryNamed(folder, component);
        if (entry.empty()) {
            return std::nullopt;
        }
        found.push_back(std::move(entry));
    }
    std::filesystem::path path = drive;
    for (const std::string& name : found) {
        path /= name;
    }
    return path;
}

} // namespace kestrelite
