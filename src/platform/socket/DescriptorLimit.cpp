#include "platform/socket/DescriptorLimit.h"

#include <algorithm>

#include <sys/resource.h>

namespace kestrelite {

std::int64_t RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return -1;
    }
    // RLIM_INFINITY is the largest rlim_t, so the smaller of the two is always a real number.
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(WantedDescriptorLimit));
    if (limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? WantedDescriptorLimit : static_cast<std::int64_t>(limit.rlim_cur);
}

} // namespace kestrelite
