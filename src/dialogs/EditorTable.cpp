/*
 * Keeps eleven fixed entries, each a button handle with the editor it owns. Key 0 marks a free
 * slot: OpenEditor claims a slot through Find(0), and CloseEditor frees one by zeroing the key and
 * destroying the editor.
 */
#include "dialogs/EditorTable.h"

namespace kestrelite {

EditorTable::~EditorTable() = default;

EditorTable::Entry* EditorTable::Find(WindowHandle button) {
    for (Entry& entry : entries_) {
        if (entry.key == button) {
            return &entry;
        }
    }
    return nullptr;
}

void EditorTable::OpenEditor(WindowHandle button) {
    // Key 0 marks a free entry: no button may claim it.
    if (button == 0) {
        return;
    }
    Entry* entry = Find(button);
    if (entry == nullptr) {
        entry = Find(0);
        if (entry == nullptr) {
            return;
        }
        entry->key = button;
        entry->editor = std::make_unique<HtmlEditor>(desktop_);
    }
    entry->editor->show();
    entry->editor->raise();
    // Loading runs on every open, including for an editor that already exists, so its text is
    // replaced by the control's current text.
    entry->editor->loadpro(button);
}

void EditorTable::CloseEditor(WindowHandle button) {
    if (button == 0) {
        return;
    }
    if (Entry* entry = Find(button)) {
        entry->key = 0;
        entry->editor.reset();
    }
}

HtmlEditor* EditorTable::EditorOf(WindowHandle button) const {
    if (button == 0) {
        return nullptr;
    }
    for (const Entry& entry : entries_) {
        if (entry.key == button) {
            return entry.editor.get();
        }
    }
    return nullptr;
}

} // namespace kestrelite
