#include "profile/SentProfiles.h"

#include <algorithm>
#include <utility>

namespace kestrelite {

void SentProfiles::Record(SentProfile sent) {
    const auto same =
        std::find_if(sent_.begin(), sent_.end(), [&](const SentProfile& kept) { return kept.Index == sent.Index; });
    if (same == sent_.end()) {
        sent_.push_back(std::move(sent));
    } else if (same->Connection == sent.Connection) {
        *same = std::move(sent);
    } else {
        // A new connection on the number: the old one ended, and the new one is last to have sent.
        sent_.erase(same);
        sent_.push_back(std::move(sent));
    }
}

bool SentProfiles::Forget(std::int16_t Index) {
    return std::erase_if(sent_, [&](const SentProfile& kept) { return kept.Index == Index; }) != 0;
}

} // namespace kestrelite
