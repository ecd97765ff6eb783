// kestrelite-winehelper.exe: runs in the messenger's Wine prefix and speaks the line protocol of
// docs/wine-helper-protocol.md on its standard input and output.

#include <windows.h>

#include "winehelper/Helper.h"

int main() {
    return kestrelite::winehelper::Helper::Run(GetModuleHandleW(nullptr));
}
