#pragma once

// A push button with an object name, so the tests and the keyboard order find it by name.

#include <QPushButton>

namespace kestrelite {

inline QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

} // namespace kestrelite
