#pragma once

// The table that pairs each wizard button with its HTML editor: at most 11 buttons have an editor at a time.

#include <array>
#include <memory>

#include "dialogs/HtmlEditor.h"
#include "platform/window/Desktop.h"

namespace kestrelite {

class EditorTable {
public:
    static constexpr int Entries = 11;

    /// An empty table whose editors work over the desktop, which must outlive it.
    explicit EditorTable(Desktop& desktop) : desktop_(desktop) {}
    ~EditorTable();
    EditorTable(const EditorTable&) = delete;
    EditorTable& operator=(const EditorTable&) = delete;

    /// Shows the button's editor, creating it in the first free entry when the button has none, and loads
    /// the wizard's profile text into it. Does nothing for button 0 or when all 11 entries are taken.
    void OpenEditor(WindowHandle button);

    /// Frees the button's entry and closes its editor, dropping its text. Unknown buttons are ignored.
    void CloseEditor(WindowHandle button);

    /// The button's editor, or nullptr.
    HtmlEditor* EditorOf(WindowHandle button) const;

    /// The button that holds entry `index` (0 to 10), 0 when the entry is free.
    WindowHandle Key(int index) const { return entries_.at(index).key; }

private:
    struct Entry {
        WindowHandle key = 0;
        std::unique_ptr<HtmlEditor> editor;
    };

    Entry* Find(WindowHandle button);

    Desktop& desktop_;
    std::array<Entry, Entries> entries_;
};

} // namespace kestrelite
