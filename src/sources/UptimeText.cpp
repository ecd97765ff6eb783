#include "sources/UptimeText.h"

#include "platform/clock/BootClock.h"

namespace kestrelite {
namespace {

void AppendPart(std::string& text, std::uint64_t count, const char* one, const char* many) {
    if (count > 0) {
        text += std::to_string(count) + (count == 1 ? one : many);
    }
}

} // namespace

std::string UptimeText(std::uint64_t milliseconds) {
    constexpr std::uint64_t MsPerDay = 86'400'000;
    constexpr std::uint64_t MsPerHour = 3'600'000;
    constexpr std::uint64_t MsPerMinute = 60'000;
    std::string text;
    AppendPart(text, milliseconds / MsPerDay, " Day ", " Days ");
    milliseconds %= MsPerDay;
    AppendPart(text, milliseconds / MsPerHour, " Hour ", " Hours ");
    milliseconds %= MsPerHour;
    AppendPart(text, milliseconds / MsPerMinute, " Minute ", " Minutes ");
    return text;
}

std::string UptimeText() {
    return UptimeText(MillisecondsSinceBoot());
}

} // namespace kestrelite
