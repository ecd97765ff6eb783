#include "sources/SystemInfo.h"

#include <exception>
#include <optional>

#include "sources/MessengerVersion.h"
#include "sources/NumberText.h"

namespace kestrelite {
namespace {

// The instances of a class; none when the query fails.
std::vector<SystemInstance> Instances(SystemQuery& query, const char* className) {
    try {
        return query.InstancesOf(className);
    } catch (const std::exception&) {
        return {};
    }
}

// A property as a whole number: a number, or a text holding only digits (as some sources give large numbers).
std::optional<std::uint64_t> NumberOf(const SystemInstance& instance, const char* name) {
    const std::optional<PropertyValue> value = instance.Get(name);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<std::uint64_t>(&*value)) {
        return *number;
    }
    if (const auto* text = std::get_if<std::string>(&*value)) {
        const std::optional<double> parsed = NumberFromText(*text, ".");
        if (parsed && *parsed >= 0 && *parsed < 1.8e19 &&
            *parsed == static_cast<double>(static_cast<std::uint64_t>(*parsed))) {
            return static_cast<std::uint64_t>(*parsed);
        }
    }
    return std::nullopt;
}

// A property as text: a text as it is, a number in decimal; no value for null or a missing property.
std::optional<std::string> TextOf(const SystemInstance& instance, const char* name) {
    const std::optional<PropertyValue> value = instance.Get(name);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&*value)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::uint64_t>(&*value)) {
        return std::to_string(*number);
    }
    return std::nullopt;
}

// A speed in MHz followed by "mhz"; a null speed gives "mhz" alone, a missing property nothing.
void SetSpeed(const SystemInstance& instance, const char* name, LiveValues& live, LiveValue which) {
    const std::optional<PropertyValue> value = instance.Get(name);
    if (!value) {
        return;
    }
    live.Set(which, TextOf(instance, name).value_or("") + "mhz");
}

} // namespace

void ReadMemoryInfo(SystemQuery& query, LiveValues& live, std::string_view decimalSeparator) {
    const std::vector<SystemInstance> systems = Instances(query, "Win32_operatingsystem");
    if (systems.empty()) {
        return;
    }
    if (const auto free = NumberOf(systems.front(), "FreePhysicalMemory")) {
        live.Set(LiveValue::FreeMemory, MegabytesText(*free, decimalSeparator));
    }
    if (const auto total = NumberOf(systems.front(), "TotalVisibleMemorySize")) {
        live.Set(LiveValue::TotalMemory, MegabytesText(*total, decimalSeparator));
    }
    const std::optional<double> total = NumberFromText(live.Get(LiveValue::TotalMemory), decimalSeparator);
    const std::optional<double> free = NumberFromText(live.Get(LiveValue::FreeMemory), decimalSeparator);
    if (total && free) {
        live.Set(LiveValue::UsedMemory, NumberText(*total - *free, decimalSeparator));
    }
}

void ReadVideoInfo(SystemQuery& query, LiveValues& live, std::string_view decimalSeparator) {
    // Both values come from one card, so a machine with two never shows one card's name beside another's memory.
    const std::vector<SystemInstance> controllers = Instances(query, "Win32_VideoController");
    if (controllers.empty()) {
        return;
    }
    if (auto name = TextOf(controllers.front(), "Name")) {
        live.Set(LiveValue::VideoName, std::move(*name));
    }
    if (const auto bytes = NumberOf(controllers.front(), "AdapterRAM")) {
        live.Set(LiveValue::VideoMemory, VideoMemoryText(*bytes, decimalSeparator));
    }
}

void ReadCpuInfo(SystemQuery& query, LiveValues& live) {
    const std::vector<SystemInstance> processors = Instances(query, "Win32_Processor");
    if (processors.empty()) {
        return;
    }
    if (auto name = TextOf(processors.front(), "Name")) {
        live.Set(LiveValue::CpuModel, std::move(*name));
    }
    SetSpeed(processors.front(), "MaxClockSpeed", live, LiveValue::CpuMaxSpeed);
    SetSpeed(processors.front(), "CurrentClockSpeed", live, LiveValue::CpuSpeed);
}

void ReadCpuSpeed(SystemQuery& query, LiveValues& live) {
    const std::vector<SystemInstance> processors = Instances(query, "Win32_Processor");
    if (!processors.empty()) {
        SetSpeed(processors.front(), "CurrentClockSpeed", live, LiveValue::CpuSpeed);
    }
}

void ReadOsInfo(SystemQuery& query, LiveValues& live) {
    for (const SystemInstance& system : Instances(query, "Win32_operatingsystem")) {
        if (auto caption = TextOf(system, "Caption")) {
            live.Set(LiveValue::OsName, std::move(*caption));
        }
        if (auto servicePack = TextOf(system, "ServicePackMajorVersion")) {
            live.Set(LiveValue::ServicePack, std::move(*servicePack));
        }
    }
}

void SetVars(SystemQuery& query, LiveValues& live, std::string_view decimalSeparator, const WineChoices& wine) {
    ReadMemoryInfo(query, live, decimalSeparator);
    ReadVideoInfo(query, live, decimalSeparator);
    ReadCpuInfo(query, live);
    ReadOsInfo(query, live);
    ReadMessengerVersion(live, wine);
}

} // namespace kestrelite
