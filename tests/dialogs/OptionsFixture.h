#pragma once

// The dialog fixture with the options dialog opened and its widgets found by object name.

#include <QWidget>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "dialogs/OptionsDialog.h"

namespace kestrelite::test {

class OptionsFixture : public DialogFixture {
protected:
    OptionsDialog& Open() {
        Owner().ShowOptions();
        OptionsDialog* dialog = Owner().Options();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }

    template <typename T = QWidget> T& Find(const char* name) {
        T* widget = Owner().Options()->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
};

} // namespace kestrelite::test
