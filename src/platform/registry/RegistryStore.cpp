#include "platform/registry/RegistryStore.h"

#include <mutex>

#include "platform/files/WholeFile.h"
#include "platform/paths/XdgPaths.h"
#include "platform/registry/RegistryFile.h"

namespace kestrelite {
namespace {

// Far above anything this program stores; a bigger file is not ours and reads as damaged.
constexpr std::uintmax_t MaxStoreBytes = 16 * 1024 * 1024;
// Names are stored with a two-byte length.
constexpr std::size_t MaxNameBytes = 65535;

// Reads and writes run on the user-interface thread and the worker; one lock keeps a read-modify-write whole.
std::mutex& StoreMutex() {
    static std::mutex mutex;
    return mutex;
}

RegistryEntries Load(const std::filesystem::path& file) {
    const FileRead read = ReadWholeFile(file, MaxStoreBytes);
    return read.status == FileRead::Status::Read ? ParseRegistryFile(read.content) : RegistryEntries{};
}

} // namespace

RegistryStore::RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

RegistryStore RegistryStore::ForCurrentUser() {
    return RegistryStore(ProgramConfigFolder() / "registry.dat");
}

std::optional<RegistryValue> RegistryStore::Query(const std::string& keyPath, const std::string& valueName) const {
    std::lock_guard lock(StoreMutex());
    const RegistryEntries entries = Load(file_);
    const auto found = entries.find(RegistryLookupKey(keyPath, valueName));
    if (found == entries.end()) {
        return std::nullopt;
    }
    return found->second.value;
}

bool RegistryStore::Set(const std::string& keyPath, const std::string& valueName, const RegistryValue& value) const {
    if (keyPath.size() > MaxNameBytes || valueName.size() > MaxNameBytes) {
        return false;
    }
    std::lock_guard lock(StoreMutex());
    RegistryEntries entries = Load(file_);
    auto key = RegistryLookupKey(keyPath, valueName);
    const auto existing = entries.find(key);
    if (existing != entries.end()) {
        // The registry keeps the spelling a key and value were created with.
        existing->second.value = value;
    } else {
        entries.emplace(std::move(key), RegistryEntry{keyPath, valueName, value});
    }
    return WriteWholeFileCreatingFolder(file_, SerializeRegistryFile(entries));
}

bool RegistryStore::Delete(const std::string& keyPath, const std::string& valueName) const {
    std::lock_guard lock(StoreMutex());
    RegistryEntries entries = Load(file_);
    if (entries.erase(RegistryLookupKey(keyPath, valueName)) == 0) {
        return false;
    }
    return WriteWholeFileCreatingFolder(file_, SerializeRegistryFile(entries));
}

} // namespace kestrelite
