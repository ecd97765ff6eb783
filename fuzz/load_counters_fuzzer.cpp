// LoadCounters on a counter.pro holding the input; what it reads is saved and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzFolder.h"
#include "shell/settings/CounterFile.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = fuzz::Folder();
    folder.Write(CounterFileName, std::string_view(reinterpret_cast<const char*>(data), size));
    Counters counters;
    LoadCounters(folder.Path(), counters);
    Check(!counters.empty() && counters.size() <= MaxCounterEntries && counters.front() == CounterEntry{});
    if (SaveCounters(folder.Path(), counters)) {
        Counters again;
        LoadCounters(folder.Path(), again);
        Check(again == counters);
    }
    return 0;
}
