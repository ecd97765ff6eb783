#pragma once

// The special characters window (scharacters): the card of profile tokens with each token's value now, under the
// program's logo. The card can be selected and copied, not edited.

#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include "shell/ProgramControl.h"

namespace kestrelite {

class SpecialCharacters : public QWidget {
    Q_OBJECT
public:
    /// How often the values are read again while the window is open, in milliseconds.
    static constexpr int RefreshInterval = 2000;

    /// The window with its logo and the token card, whose values come from program (which must outlive the
    /// window); it deletes itself when closed.
    explicit SpecialCharacters(ProgramControl& program, QWidget* parent = nullptr);

    /// Reads the values again; the card keeps its scroll position and selection when nothing changed.
    void Refresh();

protected:
    /// Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    ProgramControl& program_;
    QTextEdit* list_ = nullptr;
    QTimer refresh_;
};

} // namespace kestrelite
