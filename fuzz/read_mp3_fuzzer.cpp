// ReadMP3 on a file holding the input: tags at both ends and the MPEG frame header, read as far as they go.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzFolder.h"
#include "sources/ID3.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzz::Folder().Write("song.mp3", std::string_view(reinterpret_cast<const char*>(data), size));
    ID3 tags;
    Check(tags.ReadMP3(path.string()));
    // A field read from the file cannot be longer than the file.
    for (const std::string* field : {&tags.Songname, &tags.Artist, &tags.Album, &tags.Year, &tags.Comment}) {
        Check(field->size() <= size);
    }
    return 0;
}
