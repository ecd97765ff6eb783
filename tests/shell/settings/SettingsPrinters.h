#pragma once

// Readable failure messages for the settings records compared in these tests. They sit in the records' own
// namespace, where GoogleTest looks for them.

#include <iomanip>
#include <ostream>

#include <gtest/gtest.h>

#include "core/LoadProblem.h"
#include "core/Settings.h"
#include "core/WineChoices.h"

namespace kestrelite {

inline void PrintTo(const Settings& s, std::ostream* out) {
    *out << "{" << s.ColorLinks << ", " << s.LinkColor << ", " << s.CenterProfile << ", " << s.RebuildHtml << ", "
         << s.Advertise << ", " << s.ReadID3 << ", " << ::testing::PrintToString(s.Port) << ", " << s.RunAtStartup
         << ", " << ::testing::PrintToString(s.QuoteList) << "}";
}

inline void PrintTo(const CounterEntry& e, std::ostream* out) {
    *out << "{" << e.DaysOnly << ", " << std::setprecision(17) << e.Target << "}";
}

inline void PrintTo(const LoadProblem& p, std::ostream* out) {
    *out << ::testing::PrintToString(p.reason);
}

inline void PrintTo(const WineChoices& c, std::ostream* out) {
    *out << "{" << ::testing::PrintToString(c.Prefix) << ", " << ::testing::PrintToString(c.MessengerProgram) << "}";
}

} // namespace kestrelite
