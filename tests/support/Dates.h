#pragma once

// Dates written as the calendar shows them, for tests that need the automation date of a day and time.

#include <gtest/gtest.h>

#include "core/AutomationDate.h"

namespace kestrelite::test {

/// The automation date of a calendar date and time; a date that does not exist fails the test and gives 0.
inline double Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    const auto date = ToAutomationDate({year, month, day, hour, minute, second});
    if (!date) {
        ADD_FAILURE() << "test date does not exist";
        return 0;
    }
    return *date;
}

} // namespace kestrelite::test
