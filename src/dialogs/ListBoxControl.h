#pragma once

// A list box of the dialogs seen as the ListControl that the quote operations keep in step with their file.

#include <QListWidget>

#include "profile/ListControl.h"

namespace kestrelite {

class ListBoxControl : public ListControl {
public:
    /// Works on the given list widget, which must outlive this object. Texts are UTF-8.
    explicit ListBoxControl(QListWidget& list) : list_(list) {}

    void AddItem(const std::string& text) override;
    void SetItem(std::int16_t position, const std::string& text) override;
    void RemoveItem(std::int16_t position) override;
    /// The current row when it is selected, else -1.
    std::int16_t SelectedPosition() const override;
    void Clear() override;
    std::int16_t Count() const override;

private:
    QListWidget& list_;
};

} // namespace kestrelite
