/*
 * Forwards each ListControl call to a QComboBox. UTF-8 texts are converted to QString, and Qt's
 * int indexes become 16-bit positions.
 */
#include "dialogs/DropDownControl.h"

#include <algorithm>
#include <limits>

namespace kestrelite {

void DropDownControl::AddItem(const std::string& text) {
    box_.addItem(QString::fromStdString(text));
}

void DropDownControl::SetItem(std::int16_t position, const std::string& text) {
    box_.setItemText(position, QString::fromStdString(text));
}

void DropDownControl::RemoveItem(std::int16_t position) {
    box_.removeItem(position);
}

std::int16_t DropDownControl::SelectedPosition() const {
    return static_cast<std::int16_t>(box_.currentIndex());
}

void DropDownControl::Clear() {
    box_.clear();
}

std::int16_t DropDownControl::Count() const {
    // A combo box with more than 32767 items reports 32767, so Count never wraps to a negative
    // 16-bit value.
    return static_cast<std::int16_t>(std::min<int>(box_.count(), std::numeric_limits<std::int16_t>::max()));
}

} // namespace kestrelite
