/*
 * Routes the current user's text registry calls to one of two homes. PlaceOf compares the
 * case-folded key path and value name with the start-up entry's: that pair lives in the XDG
 * autostart desktop file, and every other pair lives in RegistryStore::ForCurrentUser(). Any root
 * other than CurrentUser does nothing and reads as no value. The three operations share no state
 * and pick the place anew on each call.
 */
#include "platform/registry/Registry.h"

#include <system_error>

#include "platform/files/WholeFile.h"
#include "platform/paths/XdgPaths.h"
#include "platform/registry/AutostartEntry.h"
#include "platform/registry/RegistryFile.h"
#include "platform/registry/RegistryStore.h"

namespace kestrelite {
namespace {

// A desktop entry is a few lines; anything far larger is not one.
constexpr std::uintmax_t MaxDesktopEntryBytes = 1024 * 1024;

enum class Place { Autostart, Store };

// Both sides go through RegistryLookupKey, so a differently cased spelling of the Run key or of
// the value name "Kestrelite" still reaches the autostart file.
Place PlaceOf(const std::string& keyPath, const std::string& valueName) {
    const auto key = RegistryLookupKey(keyPath, valueName);
    if (key == RegistryLookupKey(AutostartKey, AutostartValueName)) {
        return Place::Autostart;
    }
    return Place::Store;
}

} // namespace

std::optional<std::string> GetRegString(RegistryRoot root, const std::string& keyPath, const std::string& valueName) {
    if (root != RegistryRoot::CurrentUser) {
        return std::nullopt;
    }
    switch (PlaceOf(keyPath, valueName)) {
    case Place::Autostart: {
        const FileRead entry = ReadWholeFile(AutostartFile(), MaxDesktopEntryBytes);
        // A missing, unreadable or oversized file gives no value. A file that was read gives only
        // its Exec command, not the whole entry, so a caller reads back the program that
        // SetRegString stored.
        return entry.status == FileRead::Status::Read ? AutostartCommand(entry.content) : std::nullopt;
    }
    case Place::Store:
        break;
    }
    std::optional<RegistryValue> value = RegistryStore::ForCurrentUser().Query(keyPath, valueName);
    if (!value || value->type != RegistryType::String) {
        return std::nullopt;
    }
    std::string text = std::move(value->data);
    // A value stored with a terminating zero, such as "abc\0", reads back as "abc".
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        text.resize(zero);
    }
    return text;
}

void SetRegString(RegistryRoot root, const std::string& keyPath, const std::string& valueName,
                  const std::string& data) {
    if (root != RegistryRoot::CurrentUser) {
        return;
    }
    switch (PlaceOf(keyPath, valueName)) {
    case Place::Autostart:
        // The data is the program to run, so it is wrapped in a whole desktop entry rather than
        // written as it stands.
        WriteWholeFileCreatingFolder(AutostartFile(), AutostartDesktopEntry(data));
        return;
    case Place::Store:
        RegistryStore::ForCurrentUser().Set(keyPath, valueName, RegistryValue{RegistryType::String, data});
        return;
    }
}

void DeleteRegValue(RegistryRoot root, const std::string& keyPath, const std::string& valueName) {
    if (root != RegistryRoot::CurrentUser) {
        return;
    }
    switch (PlaceOf(keyPath, valueName)) {
    case Place::Autostart: {
        std::error_code ignored;
        // The error_code overload stops a missing file or a failed removal from throwing; neither
        // is reported.
        std::filesystem::remove(AutostartFile(), ignored);
        return;
    }
    case Place::Store:
        RegistryStore::ForCurrentUser().Delete(keyPath, valueName);
        return;
    }
}

} // namespace kestrelite
