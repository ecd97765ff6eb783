#pragma once

// The HTML editor (edithtm) of one wizard button: a plain text window showing the raw text of the
// messenger's profile control in the "Create a Profile" wizard, which Apply writes back.

#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "platform/window/Desktop.h"

namespace kestrelite {

class HtmlEditor : public QWidget {
    Q_OBJECT
public:
    /// A hidden editor over the desktop, which must outlive it, centred on the screen at about 457 x 269.
    explicit HtmlEditor(Desktop& desktop, QWidget* parent = nullptr);

    /// Finds the wizard's profile text control from the wizard button hwndw (the button's parent window, its
    /// child "#32770" titled "Create a Profile - More Info", within it "WndAte32Class" titled "ATE", within
    /// that any "Ate32Class") and shows its text. Without the "More Info" page nothing changes; without the
    /// inner windows the editor has no target and shows an empty text.
    void loadpro(WindowHandle hwndw);

    /// The profile text control that Apply writes, or 0.
    WindowHandle EditTarget() const { return editTarget_; }

    /// Writes the text into EditTarget (a single blank for an empty text, as the messenger's control takes
    /// no empty text), then empties the text box and hides the editor. Without a target nothing is written. A
    /// text too long for the messenger's control (ControlTextTooLong) is not written either: the editor stays
    /// open with it and says the limit in a message box ("tooLong").
    void Apply();
    /// Hides the editor; its text stays.
    void Cancel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Desktop& desktop_;
    WindowHandle editTarget_ = 0;
    QPlainTextEdit* htm_;
    QPushButton* apply_;
    QPushButton* cancel_;
};

} // namespace kestrelite
