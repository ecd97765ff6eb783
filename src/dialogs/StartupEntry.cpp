/*
 * Writes and removes the current user's start-up value through the registry layer. The command it
 * stores is the program folder joined with "kestrelite".
 */
#include "dialogs/StartupEntry.h"

#include "platform/registry/Registry.h"

namespace kestrelite {

std::string StartupCommand(const std::filesystem::path& programFolder) {
    // The path operator "/" puts the separator between the folder and the name.
    return (programFolder / "kestrelite").string();
}

void WriteStartupEntry(const std::filesystem::path& programFolder) {
    SetRegString(RegistryRoot::CurrentUser, kStartupKey, kStartupValueName, StartupCommand(programFolder));
}

void RemoveStartupEntry() {
    DeleteRegValue(RegistryRoot::CurrentUser, kStartupKey, kStartupValueName);
}

} // namespace kestrelite
