#pragma once

// The user's two choices for the messenger under Wine, kept in wine.ini beside settings.pro. Each is a Linux
// path; empty means "find it".

#include <string>

namespace kestrelite {

struct WineChoices {
    std::string Prefix;           // the messenger's Wine prefix; empty: $WINEPREFIX, else ~/.wine
    std::string MessengerProgram; // the messenger's executable; empty: the one the prefix's registry names

    bool operator==(const WineChoices&) const = default;
};

} // namespace kestrelite
