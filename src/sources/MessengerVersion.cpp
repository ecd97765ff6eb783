/*
 * Finds the messenger's executable and reads one string from its version resource.
 * GetMessengerPath tries the user's chosen file, then the value in the Wine prefix's user.reg
 * resolved onto the prefix's drives, then the program's own registry. ReadVersionInfo takes the
 * first translation entry, builds the string-table name from it and passes the found value through
 * Utf16ToUtf8. ReadMessengerVersion chains the two into the live values.
 */
#include "sources/MessengerVersion.h"

#include <cstdio>
#include <optional>

#include "platform/registry/Registry.h"
#include "platform/version/PeVersionResource.h"
#include "platform/version/VersionResource.h"
#include "platform/wine/DosDevices.h"
#include "platform/wine/WinePrefix.h"
#include "platform/wine/WineRegistryFile.h"

namespace kestrelite {

std::string GetMessengerPath(const WineChoices& choices) {
    if (!choices.MessengerProgram.empty()) {
        return choices.MessengerProgram;
    }
    if (const std::optional<std::filesystem::path> prefix = FindWinePrefix(choices.Prefix)) {
        // The empty value name asks for the key's default value.
        const std::optional<std::string> windowsPath = ReadWineRegString(*prefix / "user.reg", MessengerPathKey, "");
        if (windowsPath) {
            if (const std::optional<std::filesystem::path> file = FindInWinePrefix(*prefix, *windowsPath)) {
                return file->string();
            }
        }
    }
    // A path placed in the program's own registry store by hand still counts when Wine gives none.
    return GetRegString(RegistryRoot::CurrentUser, MessengerPathKey, "").value_or("");
}

std::string ReadVersionInfo(const std::string& path, const std::string& name) {
    if (path.empty()) {
        return {};
    }
    const std::optional<std::string> resource = ReadVersionResource(path);
    if (!resource) {
        return {};
    }
    const std::optional<std::string> translation = QueryVersionValue(*resource, "\\VarFileInfo\\Translation");
    // Fewer than four bytes cannot hold one language and code-page pair, so no string-table name
    // can be built.
    if (!translation || translation->size() < 4) {
        return {};
    }
    // The first entry: a 16-bit language and a 16-bit code page, little-endian, named as eight hex digits.
    const auto byte = [&translation](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>((*translation)[i]));
    };
    char table[16];
    // Bytes 09 04 E4 04 give language 0x0409 and code page 0x04E4, so the table is "040904E4";
    // each half is at most 0xFFFF, so eight digits and the terminator fit the 16-byte buffer.
    std::snprintf(table, sizeof table, "%04X%04X", byte(0) | byte(1) << 8, byte(2) | byte(3) << 8);
    const std::optional<std::string> value =
        QueryVersionValue(*resource, "\\StringFileInfo\\" + std::string(table) + "\\" + name);
    return value ? Utf16ToUtf8(*value) : "?";
}

void ReadMessengerVersion(LiveValues& live, const WineChoices& choices) {
    // An empty path from GetMessengerPath makes ReadVersionInfo return empty text, and that empty
    // text is what Set receives.
    live.Set(LiveValue::MessengerVersion, ReadVersionInfo(GetMessengerPath(choices), "ProductVersion"));
}

} // namespace kestrelite
