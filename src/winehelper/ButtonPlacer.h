#pragma once

// Places wizard buttons through the hook DLL: hooks the wizard's thread, leaves the order in a file mapping
// and pokes the wizard so that the hook runs; the DLL answers with a posted message to the helper's window.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <windows.h>

#include "winehelper/LineProtocol.h"

namespace kestrelite::winehelper {

class ButtonPlacer {
public:
    /// `reportTo` is the helper's window, to which the DLL posts.
    explicit ButtonPlacer(HWND reportTo);
    /// Takes the hooks out and frees the DLL (the messenger keeps its pinned copy for the buttons it holds).
    ~ButtonPlacer();

    ButtonPlacer(const ButtonPlacer&) = delete;
    ButtonPlacer& operator=(const ButtonPlacer&) = delete;

    /// Sends the order for the button that the request describes. On success the order's number is given
    /// and the DLL's placed message will carry it; on failure a reason for the log.
    bool Order(const Request& request, std::uint32_t& number, std::string& reason);

    /// Notes a button the DLL made, so it is removed when the helper ends.
    void Adopt(HWND button);
    /// Asks a button nobody waits for any more to destroy itself; nothing is reported of it.
    void Discard(HWND button);
    /// True for a discarded button, until it is forgotten.
    bool Discarded(HWND button) const { return discarded_.count(button) != 0; }
    /// Forgets a button that is being destroyed.
    void Forget(HWND button);
    /// Asks every placed button to destroy itself; each one's destroyed message follows.
    void RemoveAll();
    bool HoldsButtons() const { return !buttons_.empty(); }

private:
    bool LoadHookDll(std::string& reason);

    HWND reportTo_;
    HMODULE dll_ = nullptr;
    HOOKPROC procedure_ = nullptr;
    HANDLE mapping_ = nullptr;
    void* order_ = nullptr; // the mapping's view
    std::uint32_t lastNumber_ = 0;
    std::map<DWORD, HHOOK> hooks_; // by the hooked thread, kept until the end for later buttons
    std::set<HWND> buttons_;       // adopted: removed when the helper ends
    std::set<HWND> discarded_;     // placed too late for their request
};

} // namespace kestrelite::winehelper
