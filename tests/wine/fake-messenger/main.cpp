// fake-messenger.exe: the Wine tests' stand-in for the messenger (see FakeMessenger.h).

#include <windows.h>

#include "FakeMessenger.h"

int main() {
    return kestrelite::fakemessenger::FakeMessenger::Run(GetModuleHandleW(nullptr));
}
