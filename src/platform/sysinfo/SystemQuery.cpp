/*
 * Backs the case-insensitive property map: names order by their ASCII-lowercased characters, so
 * "Name" and "NAME" are one key, and Get looks a name up as a string_view through the transparent
 * comparator.
 */
#include "platform/sysinfo/SystemQuery.h"

#include <algorithm>

namespace kestrelite {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

void SystemInstance::Set(const std::string& name, PropertyValue value) {
    // When an equal-ignoring-case key already exists, it keeps its first spelling and only the
    // value is replaced.
    properties_[name] = std::move(value);
}

std::optional<PropertyValue> SystemInstance::Get(std::string_view name) const {
    const auto found = properties_.find(name);
    if (found == properties_.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace kestrelite
