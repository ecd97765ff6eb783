/*
 * Checks the shape of a typed counter date and time, then hands them, joined by a blank, to the
 * general date reader. It also builds and reads back the counter list's "%cN=" lines.
 * CounterNumberOfLine undoes CounterLine, so a line that CounterLine produced gives back its
 * number.
 */
#include "dialogs/CounterInput.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/GeneralDate.h"
#include "core/Numbers.h"
#include "core/Split.h"

namespace kestrelite {
std::optional<double> ParseCounterInput(std::string_view date, std::string_view time) {
    if (Split(date, "/").size() != 3) {
        return std::nullopt;
    }
    const std::vector<std::string_view> clock = Split(time, ":");
    if (clock.size() != 2) {
        return std::nullopt;
    }
    // Lowering first lets "PM" and "Pm" pass. For "05:30 PM" the clock parts are "05" and "30 PM",
    // and "30 pm" then splits into "30" and "pm".
    std::string minutes(clock[1]);
    std::transform(minutes.begin(), minutes.end(), minutes.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::vector<std::string_view> meridiem = Split(minutes, " ");
    if (meridiem.size() != 2 || (meridiem[1] != "am" && meridiem[1] != "pm")) {
        return std::nullopt;
    }
    std::string whole(date);
    whole.append(" ").append(time);
    return ParseGeneralDate(whole);
}

std::string CounterLine(std::int16_t number, const CounterEntry& entry) {
    return "%c" + std::to_string(number) + "=" + GeneralDateText(entry.Target);
}

std::optional<std::int16_t> CounterNumberOfLine(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    std::string number(line.substr(0, equals));
    // Every "%c" before the "=" is removed, not just a leading one: "%c12=3/20/2004 5:30:00 PM"
    // leaves "12" for ParseInteger.
    for (std::size_t at = number.find("%c"); at != std::string::npos; at = number.find("%c")) {
        number.erase(at, 2);
    }
    return ParseInteger<std::int16_t>(number);
}

} // namespace kestrelite
