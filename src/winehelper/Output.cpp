#include "winehelper/Output.h"

#include <windows.h>

namespace kestrelite::winehelper {

void WriteLine(std::string_view line) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    while (!line.empty()) {
        DWORD written = 0;
        if (!WriteFile(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) || written == 0) {
            return;
        }
        line.remove_prefix(written);
    }
}

} // namespace kestrelite::winehelper
