// Raising the descriptor limit at start-up, tried in child processes, whose limits may be lowered for good.

#include "platform/socket/DescriptorLimit.h"

#include <cstdint>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

// What a child reports: the limits it could not set, or whether the soft limit came out as expected.
constexpr int Matched = 0;
constexpr int Differed = 1;
constexpr int CannotSet = 2;

TEST(DescriptorLimitTest, TheSoftLimitRisesToTheHardLimitUpToTheWantedLimit) {
    const struct {
        const char* name;
        rlim_t soft;
        rlim_t hard;
        rlim_t raised;
    } cases[] = {
        {"below a low hard limit", 256, 2048, 2048},
        {"already at the hard limit", 2048, 2048, 2048},
        {"below a hard limit above the wanted one", 1024, 100000, 65536},
        {"already above the wanted limit", 70000, 100000, 70000},
    };
    rlimit current{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &current), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit start{c.soft, c.hard};
            if (::setrlimit(RLIMIT_NOFILE, &start) != 0) {
                ::_exit(CannotSet);
            }
            const std::int64_t reported = RaiseDescriptorLimit();
            rlimit after{};
            ::getrlimit(RLIMIT_NOFILE, &after);
            const bool matched = reported == static_cast<std::int64_t>(c.raised) && after.rlim_cur == c.raised &&
                                 after.rlim_max == c.hard;
            ::_exit(matched ? Matched : Differed);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == CannotSet) {
            // Only a privileged process may raise its hard limit.
            EXPECT_GT(c.hard, current.rlim_max);
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), Matched);
    }
}

} // namespace
} // namespace kestrelite
