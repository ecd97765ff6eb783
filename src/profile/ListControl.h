#pragma once

// A list of texts shown to the user (the quote editor's list box and its drop-down of quote lists).

#include <cstdint>
#include <string>

namespace kestrelite {

class ListControl {
public:
    virtual ~ListControl() = default;
    /// Adds an item at the end.
    virtual void AddItem(const std::string& text) = 0;
    /// Replaces the text of the item at 0 <= position < Count().
    virtual void SetItem(std::int16_t position, const std::string& text) = 0;
    /// Removes the item at 0 <= position < Count().
    virtual void RemoveItem(std::int16_t position) = 0;
    /// The selected item's position, or -1 when none is selected.
    virtual std::int16_t SelectedPosition() const = 0;
    /// Removes every item.
    virtual void Clear() = 0;
    /// The number of items.
    virtual std::int16_t Count() const = 0;
};

} // namespace kestrelite
