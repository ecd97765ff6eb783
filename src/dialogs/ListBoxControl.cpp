/*
 * Adapts a QListWidget to ListControl. Positions are row numbers, texts pass through UTF-8
 * conversion, and removal deletes the item taken out of the list.
 */
#include "dialogs/ListBoxControl.h"

#include <algorithm>
#include <limits>

namespace kestrelite {

void ListBoxControl::AddItem(const std::string& text) {
    list_.addItem(QString::fromStdString(text));
}

void ListBoxControl::SetItem(std::int16_t position, const std::string& text) {
    // A position with no item, such as -1 or one past the end, is ignored rather than touching
    // another row.
    if (QListWidgetItem* item = list_.item(position)) {
        item->setText(QString::fromStdString(text));
    }
}

void ListBoxControl::RemoveItem(std::int16_t position) {
    delete list_.takeItem(position);
}

std::int16_t ListBoxControl::SelectedPosition() const {
    const QListWidgetItem* item = list_.currentItem();
    // The current row counts only while it is selected. After the user deselects it, the list
    // reports -1 even though a current item remains.
    if (item == nullptr || !item->isSelected()) {
        return -1;
    }
    return static_cast<std::int16_t>(list_.currentRow());
}

void ListBoxControl::Clear() {
    list_.clear();
}

std::int16_t ListBoxControl::Count() const {
    // Positions are 16-bit; a longer list shows only what they can reach.
    return static_cast<std::int16_t>(std::min<int>(list_.count(), std::numeric_limits<std::int16_t>::max()));
}

} // namespace kestrelite
