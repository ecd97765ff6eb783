#pragma once

// The quote editor's drop-down of quote lists seen as the ListControl that ListQuoteFiles fills.

#include <QComboBox>

#include "profile/ListControl.h"

namespace kestrelite {

class DropDownControl : public ListControl {
public:
    /// Works on the given combo box, which must outlive this object. Texts are UTF-8.
    explicit DropDownControl(QComboBox& box) : box_(box) {}

    void AddItem(const std::string& text) override;
    void SetItem(std::int16_t position, const std::string& text) override;
    void RemoveItem(std::int16_t position) override;
    /// The current index, or -1.
    std::int16_t SelectedPosition() const override;
    void Clear() override;
    std::int16_t Count() const override;

private:
    QComboBox& box_;
};

} // namespace kestrelite
