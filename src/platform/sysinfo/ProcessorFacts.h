#pragma once

// Facts about the processor that /proc/cpuinfo gives only in passing: the speed its model name states, its
// "cpu MHz" figure, and the board's name on machines (arm64) whose processors have no model name.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelite {

/// The speed a model name states after its "@", in whole MHz: "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz" gives
/// 1600, "... @ 800MHz" gives 800. No value when the name states none.
std::optional<std::uint64_t> ModelNameMegahertz(std::string_view modelName);

/// "cpu MHz" of a cpuinfo block ("2096.000") rounded to whole MHz; no value when missing or not a number.
std::optional<std::uint64_t> CpuinfoMegahertz(const std::map<std::string, std::string>& block);

/// The machine's name from the machine-wide lines of cpuinfo (the blocks without "processor"): "Model", else
/// "Hardware"; no value when neither is there or both are empty.
std::optional<std::string> CpuinfoMachineName(const std::vector<std::map<std::string, std::string>>& blocks);

} // namespace kestrelite
