#pragma once

// System management queries: the instances of a named class, each with properties read by name. A property
// holds a number, a text or null. Class and property names compare without regard to case.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrelite {

/// A property's value: null (std::monostate), a number or a text.
using PropertyValue = std::variant<std::monostate, std::uint64_t, std::string>;

/// Orders names without regard to ASCII case.
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

/// One instance of a class: its properties by name.
class SystemInstance {
public:
    /// Sets a property, replacing one of the same name.
    void Set(const std::string& name, PropertyValue value);

    /// The property's value; no value when the instance has no property of that name (reading it fails).
    std::optional<PropertyValue> Get(std::string_view name) const;

private:
    std::map<std::string, PropertyValue, CaseInsensitiveLess> properties_;
};

class SystemQuery {
public:
    virtual ~SystemQuery() = default;

    /// The instances of the class, in the system's order; none for an unknown class or when the query fails.
    virtual std::vector<SystemInstance> InstancesOf(const std::string& className) = 0;
};

} // namespace kestrelite
