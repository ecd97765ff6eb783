#pragma once

// The special characters window (scharacters): the card of profile tokens, under the program's logo.

#include <QWidget>

namespace kestrelite {

class SpecialCharacters : public QWidget {
    Q_OBJECT
public:
    /// The window with its logo and the token card; it deletes itself when closed.
    explicit SpecialCharacters(QWidget* parent = nullptr);

protected:
    /// Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kestrelite
