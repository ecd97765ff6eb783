#pragma once

// A list control that keeps its items in memory, standing in for the quote editor's list boxes.

#include <string>
#include <vector>

#include "profile/ListControl.h"

namespace kestrelite {

class FakeListControl : public ListControl {
public:
    void AddItem(const std::string& text) override { items.push_back(text); }
    void SetItem(std::int16_t position, const std::string& text) override { items.at(position) = text; }
    void RemoveItem(std::int16_t position) override { items.erase(items.begin() + position); }
    std::int16_t SelectedPosition() const override { return selected; }
    void Clear() override { items.clear(); }
    std::int16_t Count() const override { return static_cast<std::int16_t>(items.size()); }

    std::vector<std::string> items;
    std::int16_t selected = -1;
};

} // namespace kestrelite
