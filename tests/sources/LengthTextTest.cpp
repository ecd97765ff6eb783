/*
 * Checks that LengthText writes minutes, a colon and two-digit seconds, never wrapping minutes
 * into hours, and returns empty text for negative input. For example, 4000000000 = 66666666*60 +
 * 40; 32767 and 32768, either side of the 16-bit limit, give 546:07 and 546:08.
 */
#include "sources/LengthText.h"

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(LengthText, MinutesAndTwoDigitSeconds) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},       {5, "0:05"},       {9, "0:09"},        {10, "0:10"},
        {59, "0:59"},      {60, "1:00"},      {61, "1:01"},       {75, "1:15"},
        {119, "1:59"},     {600, "10:00"},    {3599, "59:59"},    {3600, "60:00"},
        {32767, "546:07"}, {32768, "546:08"}, {86400, "1440:00"}, {4000000000LL, "66666666:40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(LengthText(c.seconds), c.text);
    }
}

TEST(LengthText, NegativeSecondsGiveEmptyText) {
    EXPECT_EQ(LengthText(-1), "");
    EXPECT_EQ(LengthText(INT64_MIN), "");
}

} // namespace
} // namespace kestrelite
