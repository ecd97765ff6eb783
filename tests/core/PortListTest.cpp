/*
 * Tests for port list text: ParsePortList accepts ports split by any mix of commas, blanks and
 * tabs, skips empty fields, keeps only the first of repeated ports, and refuses the whole list if
 * any field is not a port from 1 to 65535; PortListText joins with ", " so its output reads back
 * unchanged.
 */
#include "core/PortList.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

using Ports = std::vector<std::uint16_t>;

TEST(PortList, ReadsPortsSeparatedByCommasAndBlanks) {
    const struct {
        std::string text;
        // An empty or separator-only text is an empty list, which differs from nullopt, a refusal.
        std::optional<Ports> expected;
    } cases[] = {
        {"5190", Ports{5190}},
        {"5190, 5191", Ports{5190, 5191}},
        {"5190,5191 5192\t5193", Ports{5190, 5191, 5192, 5193}},
        {" ,5191,, 1 ,65535, ", Ports{5191, 1, 65535}},
        {"5191 5190 5191", Ports{5191, 5190}},
        {"", Ports{}},
        {" , ", Ports{}},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"5190, x", std::nullopt},
        {"5190;5191", std::nullopt},
        {"5191-5197", std::nullopt},
        {"-5190", std::nullopt},
        {"51 90x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsePortList(c.text), c.expected);
    }
}

TEST(PortList, WritesWhatItReadsBack) {
    EXPECT_EQ(PortListText({5190, 5191, 65535}), "5190, 5191, 65535");
    EXPECT_EQ(PortListText({}), "");
    EXPECT_EQ(ParsePortList(PortListText({1, 5190, 65535})), (Ports{1, 5190, 65535}));
}

} // namespace
} // namespace kestrelite
