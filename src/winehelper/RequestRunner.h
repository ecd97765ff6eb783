#pragma once

// Answers the program's requests one by one, in the order they came. A `button` request waits for the hook
// DLL's answer (or its time limit) before the next request is answered; the window scan goes on meanwhile.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "winehelper/ButtonPlacer.h"
#include "winehelper/LineProtocol.h"

namespace kestrelite::winehelper {

/// The timer, on the helper's window, that ends the wait for a button.
inline constexpr UINT_PTR PlacementTimerId = 3;
inline constexpr UINT PlacementTimeoutMs = 2000;

class RequestRunner {
public:
    /// Timers go to `window`; buttons are ordered from `placer`.
    RequestRunner(HWND window, ButtonPlacer& placer);

    /// Queues lines read from the program.
    void Add(std::vector<std::string> lines);
    /// Answers queued requests until none is left or one waits for its button.
    void Run();
    /// The DLL's answer to order `number` (button 0: it could not make one).
    void OnPlaced(HWND button, std::uint32_t number);
    /// The placement timer fired: the waiting request fails.
    void OnPlacementTimeout();

    bool Idle() const { return queue_.empty() && !waiting_; }

private:
    void Answer(const Request& request);

    struct WaitingButton {
        std::uint64_t id;
        std::uint32_t number;
    };

    HWND window_;
    ButtonPlacer& placer_;
    std::deque<std::string> queue_;
    std::optional<WaitingButton> waiting_;
};

} // namespace kestrelite::winehelper
