#pragma once

// The system tokens' values (memory, video card, processor, operating system), read through the system
// query into the live values. Each step that cannot read its property leaves its value as it was; a null
// processor speed shows as "mhz" alone. No reader throws. Decimals are written with the decimal separator the
// caller gives: the one of the user's number format.

#include <string_view>

#include "core/LiveValues.h"
#include "core/WineChoices.h"
#include "platform/sysinfo/SystemQuery.h"

namespace kestrelite {

/// FreeMemory and TotalMemory (megabytes to one decimal) from the first "Win32_operatingsystem", then
/// UsedMemory: TotalMemory minus FreeMemory, both read back from their texts.
void ReadMemoryInfo(SystemQuery& query, LiveValues& live, std::string_view decimalSeparator);

/// VideoName and VideoMemory from the first "Win32_VideoController", the machine's main card.
void ReadVideoInfo(SystemQuery& query, LiveValues& live, std::string_view decimalSeparator);

/// CpuModel, CpuMaxSpeed and CpuSpeed ("1800mhz") from the first "Win32_Processor".
void ReadCpuInfo(SystemQuery& query, LiveValues& live);

/// CpuSpeed only, from the first "Win32_Processor".
void ReadCpuSpeed(SystemQuery& query, LiveValues& live);

/// OsName and ServicePack from each "Win32_operatingsystem" in turn.
void ReadOsInfo(SystemQuery& query, LiveValues& live);

/// The start-up gathering: ReadMemoryInfo, ReadVideoInfo, ReadCpuInfo, ReadOsInfo, then ReadMessengerVersion with
/// the user's Wine choices.
void SetVars(SystemQuery& query, LiveValues& live, std::string_view decimalSeparator, const WineChoices& wine);

} // namespace kestrelite
