// LoadSettings on a settings.pro holding the input; what it reads is saved and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzFolder.h"
#include "shell/settings/SettingsFile.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = fuzz::Folder();
    folder.Write(SettingsFileName, std::string_view(reinterpret_cast<const char*>(data), size));
    Settings settings;
    LoadSettings(folder.Path(), settings);
    if (SaveSettings(folder.Path(), settings)) {
        Settings again;
        again.ColorLinks = 5; // a field the file fails to set would keep this and show
        LoadSettings(folder.Path(), again);
        Check(again == settings);
    }
    return 0;
}
