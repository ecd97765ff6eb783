/*
 * Checks RestartPause built with 1000, 60000 and 60000: each pause doubles from 1000 ms up to
 * 60000 ms, and a run that lasted 60000 ms or more starts the doubling over at 1000.
 */
#include "platform/wine/RestartPause.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(RestartPauseTest, PausesDoubleUpToTheLongestAndStartOverAfterASteadyRun) {
    struct Case {
        std::string name;
        std::vector<long long> runs; // how long each run lasted before it stopped, in ms
        std::vector<int> pauses;
    };
    const std::vector<Case> cases = {
        {"short runs in a row", {10, 10, 10, 10, 10, 10, 10, 10}, {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}},
        {"a steady run starts over", {10, 10, 10, 60000, 10}, {1000, 2000, 4000, 1000, 2000}},
        {"just short of steady", {10, 10, 59999}, {1000, 2000, 4000}},
        {"the first run steady", {600000}, {1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartPause pause(1000, 60000, 60000);
        std::vector<int> pauses;
        for (const long long ran : c.runs) {
            // Next takes how long the run lasted in ms and returns the pause to wait; 59999 still
            // doubles to 4000, and even a steady first run gets 1000.
            pauses.push_back(pause.Next(ran));
        }
        EXPECT_EQ(pauses, c.pauses);
    }
}

} // namespace
} // namespace kestrelite
