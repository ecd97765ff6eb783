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
    constexpr std::uint64_t kDay = 86'400'000;
    constexpr std::uint64_t kHour = 3'600'000;
    constexpr std::uint64_t kMinute = 60'000;
    std::string text;
    AppendPart(text, milliseconds / kDay, " Day ", " Days ");
    milliseconds %= kDay;
    AppendPart(text, milliseconds / kHour, " Hour ", " Hours ");
    milliseconds %= kHour;
    AppendPart(text, milliseconds / kMinute, " Minute ", " Minutes ");
    return text;
}

std::string UptimeText() {
    return UptimeText(MillisecondsSinceBoot());
}

} // namespace kestrelite
