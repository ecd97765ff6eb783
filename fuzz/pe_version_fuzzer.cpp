// The PE version reader on a file holding the input, then value look-ups in the resource it finds; the
// look-ups also run on the input itself taken as a version resource.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzFolder.h"
#include "platform/version/PeVersionResource.h"
#include "platform/version/VersionResource.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

namespace {

void QueryAll(std::string_view resource) {
    for (const std::string_view path :
         {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904B0\\ProductVersion",
          "\\StringFileInfo\\040904E4\\FileVersion", "\\\\", ""}) {
        if (const std::optional<std::string> value = QueryVersionValue(resource, path)) {
            Check(value->size() <= resource.size());
            Utf16ToUtf8(*value);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QueryAll(bytes);
    Utf16ToUtf8(bytes);
    const auto path = fuzz::Folder().Write("program.exe", bytes);
    if (const std::optional<std::string> resource = ReadVersionResource(path)) {
        Check(resource->size() <= size);
        QueryAll(*resource);
    }
    return 0;
}
