// FindTlv over any bytes: the first two bytes of the input are the type looked for, the rest is searched.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzFolder.h"
#include "core/Bytes.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view typeBytes = input.substr(0, 2);
    const std::string_view s = input.substr(2);
    const auto type = static_cast<std::int16_t>(static_cast<std::uint16_t>(BytesToWord(typeBytes)));
    const Bytes value = FindTlv(s, type);
    const std::size_t at = s.find(typeBytes);
    // Types from 0x8000 up are negative and never found.
    if (type < 0 || at == std::string_view::npos) {
        Check(value.empty());
        return 0;
    }
    // The value is what follows the type and its two length bytes, never more than the length says.
    if (s.size() - at >= 4) {
        const std::size_t length = static_cast<std::uint8_t>(s[at + 2]) * 256u + static_cast<std::uint8_t>(s[at + 3]);
        Check(value == s.substr(at + 4, length));
    } else {
        Check(value.empty());
    }
    return 0;
}
